#pragma once

#include <cstdint>

namespace keytrig::engine {

// Tempo and phase of a pulse stream from the pulses' arrival times: the least-squares line
// (time against pulse number) through every pulse since the last restart, at most the
// last kWindow of them. The window grows from a restart, so the estimate locks within a
// few beats and then keeps narrowing; a tempo change is detected (kConfirmPulses pulses in
// a row off the line by more than the threshold, on the same side) and the line restarts
// from the first pulse off it, so the new tempo is followed as fast as the start; a tempo
// that moves by degrees (a ramp) is seen when the last beat's pulses alone give a slope
// the line's differs from, and the line goes on from them.
// A pulse off the line that the next one does not confirm is left out of the fit.
// Pulse numbers are the caller's: how late a pulse comes never makes it stand for more.
// The period stays within 20..300 BPM's. Sums are kept exactly in 128-bit integers:
// nothing drifts however long it runs, and a pulse costs the same whatever the window
// holds. Allocates nothing.
class PulseFilter {
  public:
    __extension__ typedef __int128 Wide;  // exact sums: no pedantic warning for the type

    static constexpr int kWindow = 384;  // four bars
    static constexpr int kConfirmPulses = 3;
    static constexpr int kDetectFromPulses = 6;  // fewer on the line: no detection yet
    static constexpr int kTrendPulses = 24;      // a beat
    static constexpr int64_t kMinThresholdNs = 2'000'000;
    static constexpr double kDefaultPeriodNs = 60e9 / (24 * 120.0);
    static constexpr double kMinPeriodNs = 60e9 / (24 * 300.0);
    static constexpr double kMaxPeriodNs = 60e9 / (24 * 20.0);

    // Forgets every pulse and the period.
    void Reset();
    // A new line from the next pulse; the period known so far stays as the guess that
    // times the first pulses of it.
    void Restart();

    // A pulse that arrived at timeNs, `advance` pulses after the one before (more than 1
    // only when the input says it left pulses out).
    void Add(int64_t timeNs, int64_t advance = 1);

    // Pulses on the line (0 after a restart).
    int Count() const { return count_; }
    // The period estimate in ns: the line's slope, or the guess while fewer than two.
    double PeriodNs() const { return slope_; }
    double Bpm() const { return 2.5e9 / PeriodNs(); }
    // Whether a pulse has arrived since the last Reset or Restart.
    bool HasPulse() const { return hasPulse_; }
    // The estimated ideal time of the pulse `offset` pulses after the last one that
    // arrived (0: that one itself, negative: earlier ones).
    double TimeAfterLast(double offset) const;
    int64_t LastArrivalNs() const { return lastArrivalNs_; }
    // Tempo changes detected since the last Reset.
    int Restarts() const { return restarts_; }

  private:
    double LineAt(int64_t x) const;  // time relative to y0_
    void Include(int64_t x, int64_t timeNs);
    void StartLine(int64_t x, int64_t timeNs);
    void FollowTrend();

    struct Point {
        int64_t x;
        int64_t y;  // relative to y0_
    };
    Point ring_[kWindow] = {};
    int head_ = 0;  // oldest
    int count_ = 0;
    Wide sx_ = 0, sxx_ = 0, sy_ = 0, sxy_ = 0;
    int64_t y0_ = 0;
    double slope_ = kDefaultPeriodNs;  // ns a pulse, of the line or the guess
    double intercept_ = 0;             // line time at x = 0, relative to y0_
    bool hasPulse_ = false;
    int64_t lastX_ = 0;  // of the last pulse that arrived, on the line or not
    int64_t lastArrivalNs_ = 0;
    double residualSquare_ = 0;  // mean square of the residuals on the line
    struct Pending {
        int64_t x;
        int64_t timeNs;
    };
    Pending pending_[kConfirmPulses] = {};
    int pendingCount_ = 0;
    int pendingSign_ = 0;
    int restarts_ = 0;
};

}  // namespace keytrig::engine
