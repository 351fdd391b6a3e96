/*
 * Fits a line to pulse arrival times, its slope being the period and its value at a pulse number
 * that pulse's ideal time. Add compares each pulse with the line so far: a near one enters the
 * running sums through Include, after which FollowTrend looks for a gradual tempo change; a far
 * one waits in pending_ until enough others on the same side confirm it. Both kinds of change
 * rebuild the line through StartLine, with the known period as its first guess.
 */
#include "keytrig/engine/sync/PulseFilter.h"

#include <algorithm>
#include <cmath>

namespace keytrig::engine {

namespace {
// Assumes 0.5 ms of jitter until residuals are measured; four times that is 2 ms, the same as the
// minimum threshold.
constexpr double kFirstResidualSquare = 0.5e6 * 0.5e6;
constexpr double kResidualWeight = 1.0 / 32;
constexpr double kThresholdSigmas = 4.0;
constexpr double kTrendSigmas = 6.0;
constexpr double kMinTrendNs = 20'000;  // a pulse: 0.1 % of 120 BPM's period
}  // namespace

void PulseFilter::Reset() {
    Restart();
    // Restart leaves the slope alone, so the default period has to be set here.
    slope_ = kDefaultPeriodNs;
    restarts_ = 0;
}

void PulseFilter::Restart() {
    head_ = 0;
    count_ = 0;
    sx_ = sxx_ = sy_ = sxy_ = 0;
    // Makes the next Add start a line at pulse number 0, which replaces the old origin and
    // intercept.
    hasPulse_ = false;
    pendingCount_ = 0;
    pendingSign_ = 0;
    residualSquare_ = kFirstResidualSquare;
}

double PulseFilter::LineAt(int64_t x) const {
    return intercept_ + slope_ * static_cast<double>(x);
}

double PulseFilter::TimeAfterLast(double offset) const {
    // lastX_ may belong to a pulse still pending, in which case the line is extended to it.
    const double x = static_cast<double>(lastX_) + offset;
    return static_cast<double>(y0_) + intercept_ + slope_ * x;
}

void PulseFilter::StartLine(int64_t x, int64_t timeNs) {
    const double period = slope_;
    Restart();
    slope_ = period;
    // Set before Include, which stores times relative to it.
    y0_ = timeNs;
    Include(x, timeNs);
}

void PulseFilter::Include(int64_t x, int64_t timeNs) {
    // The oldest point is taken out of the sums with the values it was added with; being integers,
    // they leave no remainder.
    if (count_ == kWindow) {
        const Point& old = ring_[head_];
        sx_ -= old.x;
        sxx_ -= static_cast<Wide>(old.x) * old.x;
        sy_ -= old.y;
        sxy_ -= static_cast<Wide>(old.x) * old.y;
        head_ = (head_ + 1) % kWindow;
        --count_;
    }
    const Point point{x, timeNs - y0_};
    ring_[(head_ + count_) % kWindow] = point;
    ++count_;
    sx_ += point.x;
    sxx_ += static_cast<Wide>(point.x) * point.x;
    sy_ += point.y;
    sxy_ += static_cast<Wide>(point.x) * point.y;
    hasPulse_ = true;
    lastX_ = x;
    lastArrivalNs_ = timeNs;
    const Wide n = count_;
    if (count_ >= 2) {
        // Least squares: points (0, 0), (1, 20), (2, 42) in ms give 6 for den and 126 for num, a
        // slope of 21. With one point, or a num not above zero, the slope so far stays.
        const Wide den = n * sxx_ - sx_ * sx_;
        const Wide num = n * sxy_ - sx_ * sy_;
        if (den > 0 && num > 0) {
            slope_ = std::clamp(static_cast<double>(num) / static_cast<double>(den), kMinPeriodNs,
                                kMaxPeriodNs);
        }
    }
    // The line through the centre of the points with the slope (or the guess).
    intercept_ = (static_cast<double>(sy_) - slope_ * static_cast<double>(sx_)) /
                 static_cast<double>(count_);
}

void PulseFilter::FollowTrend() {
    if (count_ < 2 * kTrendPulses) {
        return;
    }
    // The line through the last beat alone, and how far its pulses scatter about it.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const Point& last = ring_[(head_ + count_ - 1) % kWindow];
    for (int i = 0; i < kTrendPulses; ++i) {
        const Point& p = ring_[(head_ + count_ - 1 - i) % kWindow];
        // Taken relative to the last pulse, which keeps the numbers small enough for doubles.
        const auto x = static_cast<double>(p.x - last.x);
        const auto y = static_cast<double>(p.y - last.y);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double n = kTrendPulses;
    const double den = n * sxx - sx * sx;
    if (den <= 0) {
        return;
    }
    const double slope = (n * sxy - sx * sy) / den;
    const double intercept = (sy - slope * sx) / n;
    double scatter = 0;
    for (int i = 0; i < kTrendPulses; ++i) {
        const Point& p = ring_[(head_ + count_ - 1 - i) % kWindow];
        const double miss = static_cast<double>(p.y - last.y) -
                            (intercept + slope * static_cast<double>(p.x - last.x));
        scatter += miss * miss;
    }
    // The standard error of the slope. For 24 pulses in a row scattering by 1 ms it is about 0.03
    // ms, so the slopes must differ by some 0.18 ms to count as a ramp.
    const double slopeSigma = std::sqrt(scatter / (n - 2) / (sxx - sx * sx / n));
    if (std::abs(slope - slope_) <= std::max(kMinTrendNs, kTrendSigmas * slopeSigma)) {
        return;
    }
    // The tempo moves (a ramp): the line goes on from the last beat's pulses alone.
    Point recent[kTrendPulses];
    // Copied with the old origin, since StartLine empties the ring and moves y0_.
    for (int i = 0; i < kTrendPulses; ++i) {
        recent[i] = ring_[(head_ + count_ - kTrendPulses + i) % kWindow];
    }
    const int64_t y0 = y0_;
    slope_ = std::clamp(slope, kMinPeriodNs, kMaxPeriodNs);
    StartLine(recent[0].x, recent[0].y + y0);
    for (int i = 1; i < kTrendPulses; ++i) {
        Include(recent[i].x, recent[i].y + y0);
    }
    ++restarts_;
}

void PulseFilter::Add(int64_t timeNs, int64_t advance) {
    if (!hasPulse_) {
        StartLine(0, timeNs);
        return;
    }
    // At least one step, so pulse numbers keep rising and no two points share an x.
    const int64_t x = lastX_ + std::max<int64_t>(advance, 1);
    const double residual = static_cast<double>(timeNs - y0_) - LineAt(x);
    const double threshold = std::max(static_cast<double>(kMinThresholdNs),
                                      kThresholdSigmas * std::sqrt(residualSquare_));
    if (count_ < kDetectFromPulses || std::abs(residual) <= threshold) {
        pendingCount_ = 0;  // a lone pulse off the line was jitter: it stays out
        // A running mean with weight 1/32: steady residuals of 1 ms bring the threshold toward 4
        // ms.
        residualSquare_ += kResidualWeight * (residual * residual - residualSquare_);
        Include(x, timeNs);
        FollowTrend();
        return;
    }
    const int sign = residual > 0 ? 1 : -1;
    // A pulse on the other side starts the count over, so jitter to both sides confirms nothing.
    if (pendingCount_ > 0 && sign != pendingSign_) {
        pendingCount_ = 0;
    }
    pendingSign_ = sign;
    pending_[pendingCount_++] = {x, timeNs};
    // Advances although the pulse is not in the fit, so the next one is numbered correctly and
    // silence is measured from here.
    lastX_ = x;
    lastArrivalNs_ = timeNs;
    if (pendingCount_ == kConfirmPulses) {
        // A new tempo, or a jump of the phase: the line starts again from the first pulse
        // off the old one.
        const Pending confirmed[kConfirmPulses] = {pending_[0], pending_[1], pending_[2]};
        // Going from 20 to 25 ms a pulse gives residuals of 5, 10 and 15 ms; if all exceed the
        // threshold, the third starts a line through these three with a slope of 25 ms.
        StartLine(confirmed[0].x, confirmed[0].timeNs);
        for (int i = 1; i < kConfirmPulses; ++i) {
            Include(confirmed[i].x, confirmed[i].timeNs);
        }
        ++restarts_;
    }
}

}  // namespace keytrig::engine
