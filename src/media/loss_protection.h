#pragma once
// How much of the Opus bitstream goes to in-band redundancy: the encoder's expected packet loss,
// from the share of our packets the far end reports lost. Opus repeats a coarser copy of each
// frame inside the next packet (its low-bit-rate redundancy) only while the expected loss is
// above zero, and sizes that copy by it.

namespace zadi::media {

class LossProtection {
public:
    // Kept even on a clean link, so that the first lost packet of a call is already repaired:
    // the redundancy it buys costs about a tenth of the bit rate.
    static constexpr int kFloor = 2;
    // More buys nothing: the redundant copy is as large as Opus makes it.
    static constexpr int kCeiling = 30;

    // The expected loss, in percent, after a receiver report of `fractionLost` (0 to 1, the
    // share lost since the previous report). Rises to a report at once; falls halfway towards
    // it per report, so that a burst of loss keeps protection up for the next few reports.
    int update(double fractionLost);
    int percentage() const { return percentage_; }

private:
    double expected_ = kFloor;
    int percentage_ = kFloor;
};

} // namespace zadi::media
