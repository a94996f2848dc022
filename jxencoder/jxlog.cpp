#include "jxlog.h"

#include <cstdarg>
#include <cstdio>

#include "ffmpeg_internal.h"

extern "C" void jx_log(int level, const char *format, ...) {
    static char line[2048];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    // A run that met a fatal condition calls its client no more.
    if (!g_callback || !line[0] || (g_run_active && g_run_failed)) return;
    g_callback(level == JX_LOG_INFO ? JXEN_CB_LOG : JXEN_CB_ERROR, (long)line);
}
