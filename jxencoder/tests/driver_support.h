// Helpers for the driver's tests: a client that records every callback and gives its options
// at kind 0 (and kind 2), and a look at the standard error stream of one run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
}

#include "ffmpeg.h"
#include "ffmpeg_internal.h"
#include "jxtest.h"

namespace drv {

// An integer option of the codec option context of one media type, -1 when unset.
inline int64_t codecOpt(AVMediaType type, const char *name) {
    int64_t v = -1;
    av_opt_get_int(avcodec_opts[type], name, 0, &v);
    return v;
}

struct Call {
    int kind;
    long arg;
    std::string text;   // kinds 4, 7 and 9
};

using Options = std::vector<std::pair<const char *, const char *>>;

struct Client {
    Options early;   // given at JXEN_CB_OPTIONS
    Options late;    // given at JXEN_CB_LATE_OPTIONS
    std::function<void(int kind, long arg)> onCall;   // after the options of that kind
    long wantVideo = 0;
    std::vector<Call> calls;
};

inline Client *&currentClient() {
    static Client *c = nullptr;
    return c;
}

inline long clientCallback(int kind, long arg) {
    Client *c = currentClient();
    Call call{kind, arg, ""};
    if (kind == JXEN_CB_LOG || kind == JXEN_CB_ERROR || kind == JXEN_CB_STATUS)
        call.text = reinterpret_cast<const char *>(arg);
    c->calls.push_back(call);
    if (kind == JXEN_CB_OPTIONS)
        for (auto &o : c->early) jx_encorder_opt_I(o.first, o.second);
    if (kind == JXEN_CB_LATE_OPTIONS)
        for (auto &o : c->late) jx_encorder_opt_I(o.first, o.second);
    if (c->onCall) c->onCall(kind, arg);
    return kind == JXEN_CB_WANT_VIDEO ? c->wantVideo : 0;
}

struct Outcome {
    int result = 0;
    std::vector<Call> calls;
    std::string err;   // what the run wrote to the standard error stream

    std::vector<int> kinds() const {
        std::vector<int> k;
        for (const Call &c : calls) k.push_back(c.kind);
        return k;
    }
    int count(int kind) const {
        return (int)std::count_if(calls.begin(), calls.end(),
                                  [&](const Call &c) { return c.kind == kind; });
    }
    bool hasError(const std::string &text) const {
        for (const Call &c : calls)
            if (c.kind == JXEN_CB_ERROR && c.text == text) return true;
        return false;
    }
};

// One run of the driver into output with this client.
inline Outcome runDriver(Client &client, const std::string &output) {
    jx_encorder_init();
    currentClient() = &client;
    client.calls.clear();
    Outcome r;
    testing::internal::CaptureStderr();
    r.result = jx_encodrder_start(clientCallback, output.c_str());
    r.err = testing::internal::GetCapturedStderr();
    r.calls = client.calls;
    return r;
}

inline Outcome runDriver(const Options &early, const std::string &output, const Options &late = {}) {
    Client c;
    c.early = early;
    c.late = late;
    return runDriver(c, output);
}

// Runs body inside the options call of a run that has no input (and so ends at once): the
// driver's state can be looked at while the options are being given.
inline Outcome duringOptions(const std::function<void()> &body) {
    Client c;
    c.onCall = [&](int kind, long) {
        if (kind == JXEN_CB_OPTIONS) body();
    };
    return runDriver(c, "/nonexistent-dir/out.wav");
}

inline int opt(const char *name, const char *value) {
    return jx_encorder_opt_I(name, value);
}

}  // namespace drv
