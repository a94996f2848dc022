#include "playerguard.h"

#include <QTimer>

#include <phonon/MediaObject>
#include <phonon/VideoPlayer>

namespace {

// How long the media is left alone after a load or a seek before the next seek: the back end's
// end-of-media hold, when it comes, comes within this time.
constexpr int kSettleMs = 120;
// When the hold is released: after the back end has begun to wait (it announces the hold just
// before), and once more later in case the first came too early.
constexpr int kReleaseMs[] = {20, 250};

bool isReadyState(Phonon::State state) {
    return state == Phonon::PlayingState || state == Phonon::PausedState;
}

}  // namespace

PlayerGuard::PlayerGuard(Phonon::VideoPlayer* videoPlayer, QObject* parent)
    : QObject(parent), player(videoPlayer), settle(new QTimer(this)) {
    settle->setSingleShot(true);
    settle->setInterval(kSettleMs);
    connect(settle, &QTimer::timeout, this, [this] {
        settling = false;
        trySeek();
    });
    Phonon::MediaObject* media = player->mediaObject();
    // The media settles anew whenever it starts from a stop, a load or an error. The states seen
    // here say nothing of what is wanted: a seek passes through a short pause of its own.
    connect(media, &Phonon::MediaObject::stateChanged, this, [this](Phonon::State state) {
        if (!isReadyState(state)) {
            settling = true;
            settle->stop();
        } else if (settling && !settle->isActive()) {
            settle->start();
        }
        trySeek();
    });
    connect(media, &Phonon::MediaObject::aboutToFinish, this, &PlayerGuard::holdAtEnd);
}

void PlayerGuard::play() {
    if (!player) return;
    wanted = Want::Play;
    if (seekWaiting() && !player->isPlaying()) {
        playAfterSeek = true;
        player->pause();
    } else {
        player->play();
    }
}

void PlayerGuard::pause() {
    if (!player) return;
    wanted = Want::Pause;
    playAfterSeek = false;
    player->pause();
}

void PlayerGuard::stop() {
    if (!player) return;
    wanted = Want::Stop;
    playAfterSeek = false;
    player->stop();
}

void PlayerGuard::loaded() {
    pending = -1;
    playAfterSeek = false;
    settling = true;
    settle->stop();
}

void PlayerGuard::seek(qint64 ms) {
    pending = qMax<qint64>(ms, 0);
    trySeek();
}

bool PlayerGuard::ready() const {
    return player && !held && !settling && isReadyState(player->mediaObject()->state());
}

void PlayerGuard::trySeek() {
    if (pending < 0 || !ready()) return;
    const qint64 ms = pending;
    pending = -1;
    player->seek(ms);
    settleAfter();
    if (playAfterSeek) {
        playAfterSeek = false;
        player->play();
    }
}

void PlayerGuard::settleAfter() {
    settling = true;
    settle->start();
}

void PlayerGuard::holdAtEnd() {
    held = true;
    for (int ms : kReleaseMs) QTimer::singleShot(ms, this, &PlayerGuard::releaseEnd);
}

// Asking the back end for a state while it holds makes it give up waiting. The state asked for
// is the one last wanted (paused while a seek waits to be made), never one read back from the
// back end, which may be in the middle of a seek or of an earlier request.
void PlayerGuard::releaseEnd() {
    if (player && isReadyState(player->mediaObject()->state())) {
        if (wanted == Want::Play && !playAfterSeek)
            player->play();
        else if (wanted != Want::Stop)
            player->pause();
    }
    if (!held) return;
    held = false;
    settling = false;
    settle->stop();
    trySeek();
}
