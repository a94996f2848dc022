// Play, pause, stop and seek for the preview's Phonon::VideoPlayer, made safe for the GStreamer
// back end:
// - a seek made while the media still loads or after a stop is dropped by the back end, so a seek
//   waits until the media is paused or playing;
// - near the end of the media (for a short file: at once) the back end holds its streaming thread
//   for up to 3 s, waiting for a next source of a play queue; a seek made meanwhile blocks the GUI
//   thread for that long and may lose the end of the media. The hold is released at once by asking
//   for the wanted state again, and seeks wait until it is released and until the media has
//   settled after a load or an earlier seek.
#pragma once

#include <QObject>
#include <QPointer>

class QTimer;
namespace Phonon {
class VideoPlayer;
}

class PlayerGuard : public QObject {
public:
    PlayerGuard(Phonon::VideoPlayer* player, QObject* parent);

    // Every play, pause and stop of the preview goes through these, so that the guard knows what
    // is wanted. Forwarded to the player; play() after a seek that still waits prerolls paused
    // and starts once the seek is made, so the media is not heard from its old position.
    void play();
    void pause();
    void stop();
    // A new media was loaded: a waiting seek is dropped.
    void loaded();
    // Seeks now when the media is ready, else as soon as it is; a later seek replaces a waiting one.
    void seek(qint64 ms);
    // True while a seek waits.
    bool seekWaiting() const { return pending >= 0; }

private:
    bool ready() const;
    void trySeek();
    void settleAfter();
    void holdAtEnd();
    void releaseEnd();

    QPointer<Phonon::VideoPlayer> player;
    QTimer* settle;
    qint64 pending = -1;
    bool settling = true;
    bool held = false;
    enum class Want { Stop, Pause, Play };
    Want wanted = Want::Stop;
    bool playAfterSeek = false;
};
