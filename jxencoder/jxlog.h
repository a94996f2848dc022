/* Driver logging: one line to the client of the current (or last) run. */
#ifndef JX_JXLOG_H
#define JX_JXLOG_H

#ifdef __cplusplus
extern "C" {
#endif

/* Formats one line (at most 2,047 bytes are kept) and hands it to the run's client: level
 * 0xFF00 as JXEN_CB_LOG, any other level as JXEN_CB_ERROR. Empty lines and lines written before
 * the first run are dropped. */
void jx_log(int level, const char *format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;

#ifdef __cplusplus
}
#endif

#endif
