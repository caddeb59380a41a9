#pragma once
// The walking animal of the viewer's demo, which the stand-in acquisition server also plays:
// a random walk over the 1024 x 768 camera field, reflected at its edges.
#include "platform/Rand15.h"

#include <algorithm>
#include <cmath>

namespace platform {

struct WalkingAnimal {
    int x = 512, y = 384;
    double vx = 1.0, vy = 1.0;

    // One step: two random numbers nudge the velocity, which moves the animal.
    void Step(Rand15& rand)
    {
        vx = std::clamp(vx + rand.Next() / 32767.0 * 4 - 2, -10.0, 10.0);
        vy = std::clamp(vy + rand.Next() / 32767.0 * 3.2 - 1.6, -10.0, 10.0);
        x += static_cast<int>(vx);
        y += static_cast<int>(vy);
        if (x > 1023) {
            x = static_cast<int>(1023 - vx);
            vx = -vx;
        }
        if (x < 0) {
            vx = -vx;
            x = static_cast<int>(vx);
        }
        if (y > 767) {
            y = static_cast<int>(767 - vy);
            vy = -vy;
        }
        if (y < 0) {
            vy = -vy;
            y = static_cast<int>(vy);
        }
    }

    // The motion value of a step: speed plus noise (one more random number), 0..1023.
    int Motion(Rand15& rand) const
    {
        const double m = std::sqrt(vx * vx + vy * vy) * 70 + rand.Next() / 32767.0 * 40 - 20;
        return std::clamp(static_cast<int>(m), 0, 1023);
    }
};

}  // namespace platform
