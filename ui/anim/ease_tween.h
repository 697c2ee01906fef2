// The easing curves of element animations. Each maps a time t in [0, d] to a
// value running from b to b + c; all arithmetic is single precision so that
// every build computes the same frames. Any thread.
#pragma once

namespace zeph::ui::ease_tween {

// t: time, b: start value, c: change, d: duration.
using Curve = float (*)(float t, float b, float c, float d);

float Linear(float t, float b, float c, float d);

float IQuad(float t, float b, float c, float d);
float OQuad(float t, float b, float c, float d);
float IOQuad(float t, float b, float c, float d);
float OIQuad(float t, float b, float c, float d);

float ICubic(float t, float b, float c, float d);
float OCubic(float t, float b, float c, float d);
float IOCubic(float t, float b, float c, float d);
float OICubic(float t, float b, float c, float d);

float IQuart(float t, float b, float c, float d);
float OQuart(float t, float b, float c, float d);
float IOQuart(float t, float b, float c, float d);
float OIQuart(float t, float b, float c, float d);

float IQuint(float t, float b, float c, float d);
float OQuint(float t, float b, float c, float d);
float IOQuint(float t, float b, float c, float d);
float OIQuint(float t, float b, float c, float d);

float ISine(float t, float b, float c, float d);
float OSine(float t, float b, float c, float d);
float IOSine(float t, float b, float c, float d);
float OISine(float t, float b, float c, float d);

// The Expo curves are shifted so that they start (I) or end (O) exactly on
// their values instead of 0.1% away from them.
float IExpo(float t, float b, float c, float d);
float OExpo(float t, float b, float c, float d);
float IOExpo(float t, float b, float c, float d);
float OIExpo(float t, float b, float c, float d);

float ICirc(float t, float b, float c, float d);
float OCirc(float t, float b, float c, float d);
float IOCirc(float t, float b, float c, float d);
float OICirc(float t, float b, float c, float d);

float IElastic(float t, float b, float c, float d);
float OElastic(float t, float b, float c, float d);
float IOElastic(float t, float b, float c, float d);
float OIElastic(float t, float b, float c, float d);

float IBack(float t, float b, float c, float d);
float OBack(float t, float b, float c, float d);
float IOBack(float t, float b, float c, float d);
float OIBack(float t, float b, float c, float d);

float IBounce(float t, float b, float c, float d);
float OBounce(float t, float b, float c, float d);
float IOBounce(float t, float b, float c, float d);
float OIBounce(float t, float b, float c, float d);

// The curve of an easing type number: 1-40 in the order above (in, out,
// in-out, out-in for each family), Linear for 0 and every other number.
inline constexpr int kCurveCount = 40;
Curve CurveOf(int type);

}  // namespace zeph::ui::ease_tween
