// The easing curves, in single precision throughout.
#include "ui/anim/ease_tween.h"

#include <cmath>
#include <cstdlib>

namespace zeph::ui::ease_tween {

namespace {

constexpr float kPi = 3.14159265358979f;
// The s of the Back curves. In IBack at t = d/2 the value is c * 0.25 * (2.70158 * 0.5 - 1.70158),
// about 8.8% of c below b, before it turns towards b + c.
constexpr float kBackOvershoot = 1.70158f;
// IOBack multiplies the overshoot by this, giving about 2.595.
constexpr float kBackInOutFactor = 1.525f;
// The elastic period is this share of the duration: p = d * 0.3.
constexpr float kElasticPeriod = 0.3f;
constexpr float kElasticInOutPeriod = 0.45f;
// This is 2.75 squared, so the first OBounce parabola reaches exactly c at t = d / 2.75.
constexpr float kBounceFactor = 7.5625f;

float Pow2(float x) {
    // The float overload of std::pow keeps the Expo and Elastic curves in single precision.
    return std::pow(2.0f, x);
}

// The out-then-in curve made of an O and an I curve: the first half eases
// out to the middle value, the second eases in from it.
template <Curve Out, Curve In>
float OutIn(float t, float b, float c, float d) {
    // Each half runs over the full d at double speed with half the change. With d = 1: t = 0.25
    // gives Out(0.5, b, c/2, 1); t = 0.75 gives In(0.5, b + c/2, c/2, 1), so the halves meet at b
    // + c/2.
    if (t < d / 2) {
        return Out(t * 2, b, c / 2, d);
    }
    return In(t * 2 - d, b + c / 2, c / 2, d);
}

// Amplitude a = c; the phase follows from it. With c = 0 the asin would be
// of 0/0, so the phase falls back to p/4 as for a small amplitude.
float ElasticPhase(float c, float p) {
    const float a = c;
    if (a == 0.0f || std::fabs(a) < std::fabs(c)) {
        return p / 4;
    }
    // For nonzero c, c / a is 1 and asin gives pi/2, so this is p / (2 * pi) * pi / 2 = p / 4 as
    // well.
    return p / (2 * kPi) * std::asin(c / a);
}

}  // namespace

float Linear(float t, float b, float c, float d) {
    return c * t / d + b;
}

float IQuad(float t, float b, float c, float d) {
    t /= d;
    return c * t * t + b;
}
float OQuad(float t, float b, float c, float d) {
    t /= d;
    return -c * t * (t - 2) + b;
}
float IOQuad(float t, float b, float c, float d) {
    // t now runs 0 to 2. At t = 1 the first half gives c/2; after t -= 1 the second gives -c/2 *
    // (0 - 1) = c/2 at its start and -c/2 * (-2) = c at its end.
    t /= d / 2;
    if (t < 1) {
        return c / 2 * t * t + b;
    }
    t -= 1;
    return -c / 2 * (t * (t - 2) - 1) + b;
}
float OIQuad(float t, float b, float c, float d) {
    return OutIn<OQuad, IQuad>(t, b, c, d);
}

float ICubic(float t, float b, float c, float d) {
    t /= d;
    return c * t * t * t + b;
}
float OCubic(float t, float b, float c, float d) {
    // t runs -1 to 0: at t = -1 the value is b, at t = 0 it is b + c.
    t = t / d - 1;
    return c * (t * t * t + 1) + b;
}
float IOCubic(float t, float b, float c, float d) {
    t /= d / 2;
    if (t < 1) {
        return c / 2 * t * t * t + b;
    }
    // The second half shifts t into -1 to 0, so (t^3 + 2) runs from 1 to 2 and the value from b +
    // c/2 to b + c.
    t -= 2;
    return c / 2 * (t * t * t + 2) + b;
}
float OICubic(float t, float b, float c, float d) {
    return OutIn<OCubic, ICubic>(t, b, c, d);
}

float IQuart(float t, float b, float c, float d) {
    t /= d;
    return c * t * t * t * t + b;
}
float OQuart(float t, float b, float c, float d) {
    t = t / d - 1;
    return -c * (t * t * t * t - 1) + b;
}
float IOQuart(float t, float b, float c, float d) {
    t /= d / 2;
    if (t < 1) {
        return c / 2 * t * t * t * t + b;
    }
    t -= 2;
    return -c / 2 * (t * t * t * t - 2) + b;
}
float OIQuart(float t, float b, float c, float d) {
    return OutIn<OQuart, IQuart>(t, b, c, d);
}

float IQuint(float t, float b, float c, float d) {
    t /= d;
    return c * t * t * t * t * t + b;
}
float OQuint(float t, float b, float c, float d) {
    t = t / d - 1;
    return c * (t * t * t * t * t + 1) + b;
}
float IOQuint(float t, float b, float c, float d) {
    t /= d / 2;
    if (t < 1) {
        return c / 2 * t * t * t * t * t + b;
    }
    t -= 2;
    return c / 2 * (t * t * t * t * t + 2) + b;
}
float OIQuint(float t, float b, float c, float d) {
    return OutIn<OQuint, IQuint>(t, b, c, d);
}

float ISine(float t, float b, float c, float d) {
    return -c * std::cos(t / d * (kPi / 2)) + c + b;
}
float OSine(float t, float b, float c, float d) {
    return c * std::sin(t / d * (kPi / 2)) + b;
}
float IOSine(float t, float b, float c, float d) {
    return -c / 2 * (std::cos(kPi * t / d) - 1) + b;
}
float OISine(float t, float b, float c, float d) {
    return OutIn<OSine, ISine>(t, b, c, d);
}

float IExpo(float t, float b, float c, float d) {
    if (t == 0) {
        return b;
    }
    // 2^-10 is about 0.000977, so subtracting 0.001 * c brings the curve's start to about b; t = 0
    // itself returns b exactly.
    return c * Pow2(10 * (t / d - 1)) + b - c * 0.001f;
}
float OExpo(float t, float b, float c, float d) {
    if (t == d) {
        return b + c;
    }
    // At t = 0 this is exactly b; near t = d it is c * 1.001 * (1 - 2^-10), about 0.99998 * c, and
    // t == d itself returns b + c.
    return c * 1.001f * (1 - Pow2(-10 * t / d)) + b;
}
float IOExpo(float t, float b, float c, float d) {
    if (t == 0) {
        return b;
    }
    if (t == d) {
        return b + c;
    }
    // u runs 0 to 2; below 1 the first half eases in, from 1 the second eases out.
    const float u = t / (d / 2);
    if (u < 1) {
        return c / 2 * Pow2(10 * (u - 1)) + b - c * 0.0005f;
    }
    return c / 2 * 1.0005f * (2 - Pow2(-10 * (u - 1))) + b;
}
float OIExpo(float t, float b, float c, float d) {
    return OutIn<OExpo, IExpo>(t, b, c, d);
}

float ICirc(float t, float b, float c, float d) {
    t /= d;
    // For t in [0, d] the root's argument stays in [0, 1]; past d it is negative and std::sqrt
    // returns NaN.
    return -c * (std::sqrt(1 - t * t) - 1) + b;
}
float OCirc(float t, float b, float c, float d) {
    t = t / d - 1;
    return c * std::sqrt(1 - t * t) + b;
}
float IOCirc(float t, float b, float c, float d) {
    t /= d / 2;
    if (t < 1) {
        return -c / 2 * (std::sqrt(1 - t * t) - 1) + b;
    }
    t -= 2;
    return c / 2 * (std::sqrt(1 - t * t) + 1) + b;
}
float OICirc(float t, float b, float c, float d) {
    return OutIn<OCirc, ICirc>(t, b, c, d);
}

float IElastic(float t, float b, float c, float d) {
    if (t == 0) {
        return b;
    }
    t /= d;
    // The exact ends are returned directly; between them the oscillation grows as 2^(10t) while t
    // runs from -1 to 0.
    if (t == 1) {
        return b + c;
    }
    const float p = d * kElasticPeriod;
    const float s = ElasticPhase(c, p);
    t -= 1;
    return -(c * Pow2(10 * t) * std::sin((t * d - s) * (2 * kPi) / p)) + b;
}
float OElastic(float t, float b, float c, float d) {
    if (t == 0) {
        return b;
    }
    t /= d;
    if (t == 1) {
        return b + c;
    }
    const float p = d * kElasticPeriod;
    const float s = ElasticPhase(c, p);
    return c * Pow2(-10 * t) * std::sin((t * d - s) * (2 * kPi) / p) + c + b;
}
float IOElastic(float t, float b, float c, float d) {
    if (t == 0) {
        return b;
    }
    t /= d / 2;
    // After scaling t runs 0 to 2, so t == 2 is the end; below 1 it is the growing half, from 1
    // the decaying half.
    if (t == 2) {
        return b + c;
    }
    const float p = d * kElasticInOutPeriod;
    const float s = ElasticPhase(c, p);
    t -= 1;
    if (t < 0) {
        return -0.5f * (c * Pow2(10 * t) * std::sin((t * d - s) * (2 * kPi) / p)) + b;
    }
    return c * Pow2(-10 * t) * std::sin((t * d - s) * (2 * kPi) / p) * 0.5f + c + b;
}
float OIElastic(float t, float b, float c, float d) {
    return OutIn<OElastic, IElastic>(t, b, c, d);
}

float IBack(float t, float b, float c, float d) {
    const float s = kBackOvershoot;
    t /= d;
    return c * t * t * ((s + 1) * t - s) + b;
}
float OBack(float t, float b, float c, float d) {
    const float s = kBackOvershoot;
    t = t / d - 1;
    return c * (t * t * ((s + 1) * t + s) + 1) + b;
}
float IOBack(float t, float b, float c, float d) {
    const float s = kBackOvershoot * kBackInOutFactor;
    t /= d / 2;
    if (t < 1) {
        return c / 2 * (t * t * ((s + 1) * t - s)) + b;
    }
    t -= 2;
    return c / 2 * (t * t * ((s + 1) * t + s) + 2) + b;
}
float OIBack(float t, float b, float c, float d) {
    return OutIn<OBack, IBack>(t, b, c, d);
}

float OBounce(float t, float b, float c, float d) {
    t /= d;
    // Four parabolas split [0, 1] at 1/2.75, 2/2.75 and 2.5/2.75; each later one is centred in its
    // segment and bottoms out higher: 0.75, 0.9375 and 0.984375 of c.
    if (t < 1 / 2.75f) {
        return c * (kBounceFactor * t * t) + b;
    }
    if (t < 2 / 2.75f) {
        t -= 1.5f / 2.75f;
        return c * (kBounceFactor * t * t + 0.75f) + b;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return c * (kBounceFactor * t * t + 0.9375f) + b;
    }
    t -= 2.625f / 2.75f;
    return c * (kBounceFactor * t * t + 0.984375f) + b;
}
float IBounce(float t, float b, float c, float d) {
    // Mirrored in time and value. At t = 0 OBounce(d) is 7.5625 * (0.125 / 2.75)^2 + 0.984375 = 1
    // times c, so the result is b.
    return c - OBounce(d - t, 0, c, d) + b;
}
float IOBounce(float t, float b, float c, float d) {
    if (t < d / 2) {
        // Each half runs its curve with the full change from 0 and halves it; the second adds c/2
        // so it starts where the first ended.
        return IBounce(t * 2, 0, c, d) * 0.5f + b;
    }
    return OBounce(t * 2 - d, 0, c, d) * 0.5f + c * 0.5f + b;
}
float OIBounce(float t, float b, float c, float d) {
    return OutIn<OBounce, IBounce>(t, b, c, d);
}

Curve CurveOf(int type) {
    static constexpr Curve kCurves[kCurveCount] = {
        IQuad,  OQuad,  IOQuad,  OIQuad,  ICubic,   OCubic,   IOCubic,   OICubic,
        IQuart, OQuart, IOQuart, OIQuart, IQuint,   OQuint,   IOQuint,   OIQuint,
        ISine,  OSine,  IOSine,  OISine,  IExpo,    OExpo,    IOExpo,    OIExpo,
        ICirc,  OCirc,  IOCirc,  OICirc,  IElastic, OElastic, IOElastic, OIElastic,
        IBack,  OBack,  IOBack,  OIBack,  IBounce,  OBounce,  IOBounce,  OIBounce,
    };
    // Type numbers start at 1, so type 6 is kCurves[5], OCubic; 0, negatives and 41 upwards give
    // Linear.
    if (type < 1 || type > kCurveCount) {
        return Linear;
    }
    return kCurves[type - 1];
}

}  // namespace zeph::ui::ease_tween
