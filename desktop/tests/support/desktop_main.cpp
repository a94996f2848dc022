// The desktop tests' main: the toolkit starts offscreen, with HOME and the settings in a scratch
// folder, the toolkit's own dialogs in place of the platform's, the desktop's URL opening caught
// and the preview's sound going nowhere, before any test runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define JX_LSAN_DISABLE() __lsan_disable()
#else
#define JX_LSAN_DISABLE() ((void)0)
#endif

#include "desktop_support.h"
#include "jxtest.h"

namespace {

class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { deskt::openedUrls() << url; }
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The preview plays into GStreamer's fake sink, in real time, whatever sound server there is;
    // GStreamer's plugin registry is kept in the build tree, not rebuilt in every scratch HOME.
    setenv("PHONON_GST_AUDIOSINK", "fake", 0);
    setenv("GST_REGISTRY", (jxtest::binDir() + "/../gstreamer-registry.bin").c_str(), 0);
    static jxtest::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
    // The toolkit, its platform plug-in and the media back end keep allocations until the process
    // ends; the leak checker looks at the project's code, not at theirs.
    JX_LSAN_DISABLE();
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication::setAttribute(Qt::AA_Use96Dpi);
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(images);
    UrlCatcher catcher;
    for (const char* scheme : {"file", "http", "https", "mailto"})
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    for (const char* scheme : {"file", "http", "https", "mailto"})
        QDesktopServices::unsetUrlHandler(scheme);
    return result;
}

#include "desktop_main.moc"
