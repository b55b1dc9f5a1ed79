#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace drawserver {

// Which automation calls the server turns away, as a busy or unwilling application does. Every
// host asks it before a call reaches the model; the control commands set it.
class CallGate {
public:
    using Clock = std::chrono::steady_clock;

    void setBusy(std::uint32_t ms) { busyUntil_ = Clock::now() + std::chrono::milliseconds(ms); }
    void setRejecting(std::uint32_t ms) { rejectingUntil_ = Clock::now() + std::chrono::milliseconds(ms); }
    // Of the coming calls of `member` (any letter case), the one after `after` served ones fails
    // as a refused value; none when `after` is negative.
    void refuseCall(std::u16string member, int after);

    bool busy() const { return Clock::now() < busyUntil_; }
    bool rejecting() const { return Clock::now() < rejectingUntil_; }

    // Fails a call that is turned away: RetryLater while busy, Rejected while rejecting, Failed
    // for the refused call of a member (which counts the calls).
    void check(std::u16string_view member);

private:
    Clock::time_point busyUntil_{};
    Clock::time_point rejectingUntil_{};
    std::u16string refuseMember_;
    int refuseAfter_ = -1;
};

} // namespace drawserver
