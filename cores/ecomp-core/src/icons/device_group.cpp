// Icons 195-212: settings, time, devices and cloud.
#include <cmath>

#include "geometry.hpp"

namespace ecomp::icons {
namespace {

using draw::pi;

// Eight teeth, four points each: root, tip, tip, root, as one ring about (10, 10).
const std::vector<Pos2>& gear_points() {
    // Angles are measured from the middle of the tooth and must rise through the table, or the
    // ring would cross itself. The root spans 0.43 and the tip 0.29, so the teeth taper outwards.
    constexpr struct {
        float angle, distance;
    } kTooth[4] = {{-0.215f, 5.45f}, {-0.145f, 7.35f}, {0.145f, 7.35f}, {0.215f, 5.45f}};
    thread_local std::vector<Pos2> pts;
    pts.clear();
    pts.reserve(32);
    for (int i = 0; i < 8; ++i) {
        // Teeth sit 45 degrees apart, the first pointing right. Its points begin near (15.32,
        // 8.84) and (17.27, 8.94), and the 8 rounds of 4 fill the 32 reserved places.
        const float a = static_cast<float>(i) * pi / 4.0f;
        for (const auto& t : kTooth) {
            pts.push_back({10.0f + t.distance * std::cos(a + t.angle), 10.0f + t.distance * std::sin(a + t.angle)});
        }
    }
    return pts;
}

}  // namespace

// Returns false without drawing unless the id lies between settings and battery, which must
// therefore stay the first and last of an unbroken run in the enum. True means that the id is in
// this range, even if the switch falls to default.
bool paint_device_group(IconId id, const IconCanvas& c) {
    if (id < settings || id > battery) return false;
    using namespace draw;
    constexpr float r = 0.38f;
    switch (id) {
        case settings:
            outline(c, 0.42f, gear_points());
            circle(c, {10, 10}, 2.4f);
            break;
        case globe:
            circle(c, {10, 10}, 7.2f);
            line(c, {2.8, 10}, {17.2, 10});
            // The half height equals the circle's radius, so this meridian touches the circle at
            // top and bottom.
            ellipse(c, {10, 10}, 3.4f, 7.2f, 18);
            break;
        case clock:
            circle(c, {10, 10}, 7.2f);
            polyline(c, r, {{10, 5.8}, {10, 10.2}, {13.2, 12}});
            break;
        case timer:
            line(c, {7.6, 2.8}, {12.4, 2.8});
            line(c, {10, 2.8}, {10, 4.6});
            line(c, {14.6, 5.4}, {16, 4});
            circle(c, {10, 11}, 6.2f);
            line(c, {10, 11}, {12.6, 8.4});
            break;
        case calendar:
            inside(c, {3, 4.4}, {17, 16.8}, 2.0f);
            line(c, {6.6, 2.6}, {6.6, 5.8});
            line(c, {13.4, 2.6}, {13.4, 5.8});
            line(c, {3, 8.4}, {17, 8.4});
            dot(c, {6.8, 11.4}, 0.8f);
            dot(c, {10, 11.4}, 0.8f);
            dot(c, {13.2, 11.4}, 0.8f);
            dot(c, {6.8, 14}, 0.8f);
            dot(c, {10, 14}, 0.8f);
            break;
        case sun:
            circle(c, {10, 10}, 3.6f);
            // Eight rays, 45 degrees apart, each from 5.4 to 7.4 off the centre, which leaves a
            // gap of 1.8 round the disc. The first goes from (15.4, 10) to (17.4, 10).
            for (int k = 0; k < 8; ++k) {
                const float phi = static_cast<float>(k) * pi / 4.0f;
                const float cx = std::cos(phi), sy = std::sin(phi);
                line(c, {10.0f + 5.4f * cx, 10.0f + 5.4f * sy}, {10.0f + 7.4f * cx, 10.0f + 7.4f * sy});
            }
            break;
        case moon:
            // The crescent closes only because both arcs end at the same points, near (16.71,
            // 11.06) and (9.14, 3.49). The four angles follow from the centres and radii, so
            // changing one of those means working out the angles again.
            arc(c, {10.2, 10}, 6.6f, 0.1619f, 4.5505f, 18);
            arc(c, {13.4, 6.8}, 5.4f, 0.9101f, 3.8023f, 14);
            break;
        case monitor:
            inside(c, {2.4, 3.4}, {17.6, 13.6}, 1.8f);
            line(c, {10, 13.6}, {10, 16.8});
            line(c, {6.4, 16.8}, {13.6, 16.8});
            break;
        case laptop:
            inside(c, {3.8, 4.2}, {16.2, 13.4}, 1.4f);
            outline(c, 0.45f, {{2.2, 13.4}, {17.8, 13.4}, {16.6, 16}, {3.4, 16}});
            break;
        case smartphone:
            inside(c, {5.4, 2.6}, {14.6, 17.4}, 2.0f);
            dot(c, {10, 14.8}, 0.85f);
            break;
        case keyboard:
            inside(c, {2.2, 5}, {17.8, 15.4}, 1.8f);
            dot(c, {5.4, 8.2}, 0.75f);
            dot(c, {5.4, 10.6}, 0.75f);
            dot(c, {8.4, 8.2}, 0.75f);
            dot(c, {8.4, 10.6}, 0.75f);
            dot(c, {11.6, 8.2}, 0.75f);
            dot(c, {11.6, 10.6}, 0.75f);
            dot(c, {14.6, 8.2}, 0.75f);
            dot(c, {14.6, 10.6}, 0.75f);
            line(c, {6.8, 13}, {13.2, 13});
            break;
        case printer:
            polyline(c, r, {{5.8, 6.6}, {5.8, 3.2}, {14.2, 3.2}, {14.2, 6.6}});
            // The body is left open at the bottom between x = 5.8 and 14.2, exactly the width of
            // the sheet drawn next, so no line crosses the paper.
            polyline(c, r, {{5.8, 13.8}, {2.8, 13.8}, {2.8, 6.6}, {17.2, 6.6}, {17.2, 13.8}, {14.2, 13.8}});
            centred(c, {5.8, 11.4}, {14.2, 16.8}, 0.6f);
            dot(c, {14.4, 9}, 0.8f);
            break;
        case cloud: cloud_outline(c, 12.0f, false); break;
        case cloud_upload:
            cloud_outline(c, 11.0f, true);
            line(c, {10, 17.2}, {10, 10.2});
            polyline(c, r, {{7.5, 12.6}, {10, 10}, {12.5, 12.6}});
            break;
        case cloud_download:
            cloud_outline(c, 11.0f, true);
            line(c, {10, 10}, {10, 17});
            polyline(c, r, {{7.5, 14.6}, {10, 17.2}, {12.5, 14.6}});
            break;
        // The bolt maps onto itself when turned half round (10, 10): (11.2, 2.5) pairs with (8.8,
        // 17.5), and (4, 11) with (16, 9). Move points in pairs to keep that.
        case lightning: outline(c, 0.65f, {{11.2, 2.5}, {4, 11}, {10, 11}, {8.8, 17.5}, {16, 9}, {10, 9}}); break;
        case power:
            line(c, {10, 2.8}, {10, 10.2});
            // The arc runs the long way through the bottom and leaves about 65 degrees open at the
            // top, centred on the upright stroke.
            arc(c, {10, 10.6}, 6.4f, -1.0f, pi + 1.0f, 16);
            break;
        case battery:
            inside(c, {2.4, 5.8}, {15.6, 14.2}, 1.8f);
            line(c, {17.2, 8.2}, {17.2, 11.8}, 1.6f);
            // The charge is 6.6 wide, half of the case's 13.2.
            filled(c, {4.8, 8}, {11.4, 12}, 0.7f);
            break;
        default: break;
    }
    return true;
}

}  // namespace ecomp::icons
