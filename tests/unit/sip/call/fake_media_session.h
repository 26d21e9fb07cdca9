/*
 * Answers the call's requests for offers and answers from plain strings, with no audio device or
 * network behind them. None of the coroutines waits for anything, so signalling that depends on
 * them goes on within the same call and tests need no event loop. Tests set failNegotiation
 * beforehand and read the public fields afterwards.
 */
#pragma once
// A media session without media for signalling tests: descriptions made up on the spot (the
// version rises with every offer, the direction follows setDirection), failures on request, and
// a record of what the call asked of it.

#include "media/media_session.h"
#include "media/sdp_text.h"

#include <string>
#include <vector>

namespace zadi::sip::test {

class FakeMediaSession final : public media::MediaSession {
public:
    QCoro::Task<media::SdpResult> createOffer() override {
        ++offers;
        co_return describe();
    }
    QCoro::Task<media::SdpResult> createAnswer(std::string remoteOffer) override {
        // Recorded before the failure check, so a refused offer is listed too.
        remoteDescriptions.push_back(remoteOffer);
        if (failNegotiation)
            co_return media::SdpResult{{}, "no common codec"};
        // An offer is answered with its mirror image: "sendonly" from the far end gives "recvonly"
        // here.
        co_return describe(media::sdp::mirrored(media::sdp::direction(remoteOffer)));
    }
    QCoro::Task<media::SdpResult> applyAnswer(std::string remoteAnswer) override {
        remoteDescriptions.push_back(remoteAnswer);
        if (failNegotiation)
            co_return media::SdpResult{{}, "fingerprint missing"};
        // Success is an empty error text; there is no description to return.
        co_return media::SdpResult{};
    }
    void setDirection(media::MediaDirection d) override { direction_ = d; }
    media::MediaDirection direction() const override { return direction_; }
    void setMuted(bool m) override { muted = m; }
    void setVolume(double) override {}
    bool selectCaptureDevice(const std::string&) override { return true; }
    bool selectPlayoutDevice(const std::string&) override { return true; }
    bool setSpeakerphone(bool) override { return true; }
    bool sendDtmf(char tone, std::chrono::milliseconds duration) override {
        // Tones pile up in order, while the duration keeps only the last value.
        dtmf.push_back(tone);
        dtmfDuration = duration;
        return true;
    }
    QCoro::Task<std::vector<media::StatsReport>> statistics() override { co_return {}; }
    void close() override { closed = true; }

    // Makes createAnswer and applyAnswer fail; createOffer still succeeds.
    bool failNegotiation = false;
    bool muted = false;
    bool closed = false;
    int offers = 0;
    std::vector<std::string> remoteDescriptions;
    std::string dtmf;
    std::chrono::milliseconds dtmfDuration{0};

private:
    media::SdpResult describe(std::optional<media::MediaDirection> answerTo = {}) {
        media::MediaDirection d = direction_;
        // The far end's wish counts only while our own direction is SendRecv. If the call has set
        // SendOnly, that goes out unchanged, whatever was offered.
        if (answerTo && direction_ == media::MediaDirection::SendRecv)
            d = *answerTo;
        // Answers raise the version as well: an offer with version 1 is followed by an answer with
        // version 2.
        return {"v=0\r\no=- 42 " + std::to_string(++version_) +
                    " IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                    "m=audio 40000 UDP/TLS/RTP/SAVPF 111\r\na=" +
                    std::string(media::sdp::directionName(d)) + "\r\n",
                {}};
    }

    media::MediaDirection direction_ = media::MediaDirection::SendRecv;
    int version_ = 0;
};

} // namespace zadi::sip::test
