#include "text_layout.h"

#include <cmath>

namespace vq {

double normalizedAngle(double angle) {
    if (!std::isfinite(angle)) return 0;
    double a = std::fmod(angle, 360.0);
    if (a < 0) a += 360;
    return a >= 360 || a == 0 ? 0 : a;  // never -0
}

void makeUpright(double& angle, int& hjust, int& vjust) {
    angle = normalizedAngle(angle);
    if (angle > 90 && angle <= 270) {
        angle = normalizedAngle(angle - 180);
        hjust = -hjust;
        vjust = -vjust;
    }
}

}  // namespace vq
