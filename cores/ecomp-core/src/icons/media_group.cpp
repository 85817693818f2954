// Icons 100-130: media and audio.
#include "geometry.hpp"

namespace ecomp::icons {

// Returns false and leaves the canvas alone for ids outside sliders_vertical to camera. It depends
// on this group's ids being consecutive in IconId with those two at the ends.
bool paint_media_group(IconId id, const IconCanvas& c) {
    if (id < sliders_vertical || id > camera) return false;
    using namespace draw;
    constexpr float r = 0.38f;
    switch (id) {
        case sliders_vertical:
            // The track is drawn in two pieces that stop 0.1 outside the knob, which spans 5.1 to
            // 8.9, so no line shows inside the hollow knob. To slide a knob, shift both inner ends
            // and the box by the same amount; the horizontal sliders follow the same rule.
            line(c, {5, 3}, {5, 5});
            line(c, {5, 9}, {5, 17});
            centred(c, {3.1, 5.1}, {6.9, 8.9}, 0.9f);
            line(c, {10, 3}, {10, 11});
            line(c, {10, 15}, {10, 17});
            centred(c, {8.1, 11.1}, {11.9, 14.9}, 0.9f);
            line(c, {15, 3}, {15, 4.2});
            line(c, {15, 8.2}, {15, 17});
            centred(c, {13.1, 4.3}, {16.9, 8.1}, 0.9f);
            break;
        case sliders_horizontal:
            line(c, {3, 5.2}, {5.4, 5.2});
            line(c, {9.4, 5.2}, {17, 5.2});
            centred(c, {5.5, 3.3}, {9.3, 7.1}, 0.9f);
            line(c, {3, 10}, {11.2, 10});
            line(c, {15.2, 10}, {17, 10});
            centred(c, {11.3, 8.1}, {15.1, 11.9}, 0.9f);
            line(c, {3, 14.8}, {4.4, 14.8});
            line(c, {8.4, 14.8}, {17, 14.8});
            centred(c, {4.5, 12.9}, {8.3, 16.7}, 0.9f);
            break;
        case waveform:
            // The bars are 3.5 apart and each is even about y = 10, so its two y values add up to
            // 20.
            line(c, {3, 7.8}, {3, 12.2});
            line(c, {6.5, 4.8}, {6.5, 15.2});
            line(c, {10, 2.4}, {10, 17.6});
            line(c, {13.5, 5.8}, {13.5, 14.2});
            line(c, {17, 7.8}, {17, 12.2});
            break;
        case bar_chart:
            // The bars rise from a common base at 16.4. With a spacing of 3, the width of 1.75
            // leaves 1.25 between neighbours.
            line(c, {4, 16.4}, {4, 10.6}, 1.75f);
            line(c, {7, 16.4}, {7, 5.8}, 1.75f);
            line(c, {10, 16.4}, {10, 8.2}, 1.75f);
            line(c, {13, 16.4}, {13, 3.8}, 1.75f);
            line(c, {16, 16.4}, {16, 7.2}, 1.75f);
            break;
        case play: triangle(c, 1.15f, {6, 3.9}, {16.2, 10}, {6, 16.1}); break;
        case pause:
            // Two bars 3 wide with a gap of 3, so the pair is centred on x = 10.
            filled(c, {5.5, 4.5}, {8.5, 15.5}, 1.2f);
            filled(c, {11.5, 4.5}, {14.5, 15.5}, 1.2f);
            break;
        case stop: filled(c, {5, 5}, {15, 15}, 2.2f); break;
        case record:
            dot(c, {10, 10}, 4.6f);
            circle(c, {10, 10}, 7.2f);
            break;
        case skip_back:
            line(c, {4.6, 4.6}, {4.6, 15.4}, 1.6f);
            // skip_forward is this drawing mirrored about x = 10: 4.6 and 15.4 swap, and the tip
            // at 7.6 goes to 12.4. Change both together.
            outline(c, 0.85f, {{15.4, 4.8}, {7.6, 10}, {15.4, 15.2}});
            break;
        case skip_forward:
            outline(c, 0.85f, {{4.6, 4.8}, {12.4, 10}, {4.6, 15.2}});
            line(c, {15.4, 4.6}, {15.4, 15.4}, 1.6f);
            break;
        case rewind:
            // The two triangles overlap by 0.4: the left one's back edge is at 10.2 and the right
            // one's tip at 9.8. fast_forward mirrors them.
            outline(c, 0.8f, {{10.2, 5.2}, {3.4, 10}, {10.2, 14.8}});
            outline(c, 0.8f, {{16.6, 5.2}, {9.8, 10}, {16.6, 14.8}});
            break;
        case fast_forward:
            outline(c, 0.8f, {{3.4, 5.2}, {10.2, 10}, {3.4, 14.8}});
            outline(c, 0.8f, {{9.8, 5.2}, {16.6, 10}, {9.8, 14.8}});
            break;
        case loop:
            polyline(c, r, {{14.2, 3.2}, {16.6, 5.6}, {14.2, 8}});
            polyline(c, 1.6f, {{3.4, 9.2}, {3.4, 5.6}, {16.6, 5.6}});
            // The lower half is the upper one turned by 180 degrees about (10, 10), so (x, y)
            // becomes (20 - x, 20 - y): the tip (16.6, 5.6) goes to (3.4, 14.4).
            polyline(c, r, {{5.8, 16.8}, {3.4, 14.4}, {5.8, 12}});
            polyline(c, 1.6f, {{16.6, 10.8}, {16.6, 14.4}, {3.4, 14.4}});
            break;
        case loop_once:
            polyline(c, r, {{14.4, 2.8}, {16.6, 5}, {14.4, 7.2}});
            // The rails lie 0.6 further out than in loop, at y = 5 and 15, to make room for the
            // numeral between 7.9 and 12.1.
            polyline(c, 1.6f, {{3.4, 8.6}, {3.4, 5}, {16.6, 5}});
            polyline(c, r, {{5.6, 17.2}, {3.4, 15}, {5.6, 12.8}});
            polyline(c, 1.6f, {{16.6, 11.4}, {16.6, 15}, {3.4, 15}});
            polyline(c, r, {{9.1, 8.8}, {10.3, 7.9}, {10.3, 12.1}});
            break;
        case shuffle:
            polyline(c, r, {{3.2, 6.2}, {6.8, 6.2}, {13.2, 13.8}, {16.6, 13.8}});
            polyline(c, r, {{14.2, 11.4}, {16.6, 13.8}, {14.2, 16.2}});
            // The second strand is broken where the first crosses it, so it seems to pass behind.
            // Its pieces lie on one straight line from (6.8, 13.8) to (13.2, 6.2), which gives
            // 11.9 at x = 8.4 and 8.1 at x = 11.6.
            polyline(c, r, {{3.2, 13.8}, {6.8, 13.8}, {8.4, 11.9}});
            polyline(c, r, {{11.6, 8.1}, {13.2, 6.2}, {16.6, 6.2}});
            polyline(c, r, {{14.2, 3.8}, {16.6, 6.2}, {14.2, 8.6}});
            break;
        case music_note:
            polyline(c, r, {{8, 14}, {8, 4.2}, {16, 3}, {16, 13}});
            line(c, {8, 7.2}, {16, 6});
            dot(c, {5.6, 14.5}, 2.3f);
            dot(c, {13.6, 13.5}, 2.3f);
            break;
        case volume_high:
            outline(c, 0.45f, {{3.5, 8}, {6.8, 8}, {11, 4.5}, {11, 15.5}, {6.8, 12}, {3.5, 12}});
            // Both waves share a centre and open to the right, 0.8 radians (about 46 degrees)
            // either side of +x.
            arc(c, {11.5, 10}, 3.0f, -0.8f, 0.8f, 8);
            arc(c, {11.5, 10}, 5.3f, -0.8f, 0.8f, 10);
            break;
        case volume_low:
            // The same horn as in volume_high moved right by 0.7, with the wave's centre moved by
            // as much, from 11.5 to 12.2.
            outline(c, 0.45f, {{4.2, 8}, {7.5, 8}, {11.7, 4.5}, {11.7, 15.5}, {7.5, 12}, {4.2, 12}});
            arc(c, {12.2, 10}, 3.2f, -0.85f, 0.85f, 8);
            break;
        case volume_mute:
            outline(c, 0.45f, {{3.5, 8}, {6.8, 8}, {11, 4.5}, {11, 15.5}, {6.8, 12}, {3.5, 12}});
            line(c, {13.5, 7.8}, {17.2, 12.2});
            line(c, {17.2, 7.8}, {13.5, 12.2});
            break;
        case microphone:
            // The corner radius of 2.6 is half the width of 5.2, which makes the capsule's ends
            // half circles.
            centred(c, {7.4, 2.8}, {12.6, 10.8}, 2.6f);
            arc(c, {10, 9.2}, 4.8f, 0, pi, 12);
            line(c, {10, 14}, {10, 17});
            line(c, {6.8, 17}, {13.2, 17});
            break;
        case microphone_off:
            // The capsule of microphone is redrawn in pieces, its ends centred at 5.4 and 8.2,
            // with the left side left out where the slash crosses. The cradle below starts at 1.05
            // radians instead of 0, which clears its right part too.
            arc(c, {10, 5.4}, 2.6f, -0.82f * pi, 0, 8);
            line(c, {12.6, 5.4}, {12.6, 9.2});
            arc(c, {10, 8.2}, 2.6f, 0.55f, pi, 8);
            arc(c, {10, 9.2}, 4.8f, 1.05f, pi, 10);
            line(c, {10, 14}, {10, 17});
            line(c, {6.8, 17}, {13.2, 17});
            line(c, {3.4, 3.4}, {16.6, 16.6});
            break;
        case headphones:
            // Runs over the top, from (3.4, 10.2) through (10, 3.6) to (16.6, 10.2), where the
            // side lines take over.
            arc(c, {10, 10.2}, 6.6f, pi, 2 * pi, 14);
            line(c, {3.4, 10.2}, {3.4, 14});
            line(c, {16.6, 10.2}, {16.6, 14});
            centred(c, {3.4, 10.8}, {6.4, 16}, 1.4f);
            centred(c, {13.6, 10.8}, {16.6, 16}, 1.4f);
            break;
        case speaker:
            inside(c, {4.6, 2.6}, {15.4, 17.4}, 2.0f);
            dot(c, {10, 6}, 1.0f);
            circle(c, {10, 12.2}, 3.0f);
            dot(c, {10, 12.2}, 0.85f);
            break;
        case piano:
            inside(c, {2.4, 4.2}, {17.6, 15.8}, 1.6f);
            // The lines between the white keys start at 10.4, just under the black keys that end
            // at 10.6. Each black key is centred on its line, as 5.1 to 7.3 is on 6.2.
            line(c, {6.2, 10.4}, {6.2, 15.8});
            line(c, {10, 10.4}, {10, 15.8});
            line(c, {13.8, 10.4}, {13.8, 15.8});
            filled(c, {5.1, 4.2}, {7.3, 10.6}, 0.6f);
            filled(c, {8.9, 4.2}, {11.1, 10.6}, 0.6f);
            filled(c, {12.7, 4.2}, {14.9, 10.6}, 0.6f);
            break;
        case metronome:
            outline(c, 0.45f, {{3.6, 16.6}, {6.8, 3.2}, {13.2, 3.2}, {16.4, 16.6}});
            line(c, {5.8, 13.4}, {14.2, 13.4});
            line(c, {10, 13.4}, {14.8, 5.2});
            // The weight lies on the arm: two thirds of the way up from (10, 13.4) to (14.8, 5.2)
            // is about (13.2, 7.9).
            dot(c, {13.2, 7.9}, 1.35f);
            break;
        case frame_arrow_plus:
            // The frame is left open at the lower right, where the plus stands, and its end at
            // (9.2, 14.6) serves as the arrow's shaft.
            polyline(c, 1.8f, {{14.4, 8}, {14.4, 3.6}, {3.4, 3.6}, {3.4, 14.6}, {9.2, 14.6}});
            polyline(c, r, {{6.8, 12.2}, {9.4, 14.6}, {6.8, 17}});
            line(c, {14.6, 11.2}, {14.6, 16.4});
            line(c, {12, 13.8}, {17.2, 13.8});
            break;
        case tuning_fork:
            line(c, {7.2, 3.2}, {7.2, 8.6});
            line(c, {12.8, 3.2}, {12.8, 8.6});
            // The curve joins the prongs at (12.8, 8.6) and (7.2, 8.6); its lowest point, 8.6 +
            // 2.8 = 11.4, is where the stem starts.
            arc(c, {10, 8.6}, 2.8f, 0, pi, 10);
            line(c, {10, 11.4}, {10, 16.6});
            dot(c, {10, 16.4}, 1.05f);
            break;
        case midi_port:
            circle(c, {10, 10}, 7.2f);
            dot(c, {5.9, 10.2}, 0.95f);
            // The five pins stand 45 degrees apart on a circle of radius 4.1 about (10, 10.2),
            // hence the odd decimals: 4.1 * 0.70711 = 2.89914, and 10 - 2.89914 = 7.10086.
            dot(c, {7.10086, 7.30086}, 0.95f);
            dot(c, {10, 6.1}, 0.95f);
            dot(c, {12.8991, 7.30086}, 0.95f);
            dot(c, {14.1, 10.2}, 0.95f);
            centred(c, {8.6, 15.2}, {11.4, 17}, 0.5f);
            break;
        case jack_plug:
            line(c, {3.2, 16.8}, {5.8, 14.2});
            outline(c, 0.45f, {{5.2, 12}, {8, 14.8}, {11.6, 11.2}, {8.8, 8.4}});
            // Cable, body and tip share the diagonal where x + y = 20; the tip starts at (10.2,
            // 9.8), the middle of the body's front edge, and the short line after it crosses at
            // right angles.
            line(c, {10.2, 9.8}, {16.2, 3.8}, 1.8f);
            line(c, {12.8, 5.8}, {14.2, 7.2});
            break;
        case video:
            inside(c, {2.6, 5.2}, {12.8, 14.8}, 2.0f);
            // The lens starts on the body's right edge, x = 12.8, so the two must move together.
            outline(c, 0.45f, {{12.8, 8.2}, {17.4, 5.8}, {17.4, 14.2}, {12.8, 11.8}});
            break;
        case camera:
            outline(c, 0.45f,
                    {{2.6, 6.4}, {6, 6.4}, {7.4, 4.2}, {12.6, 4.2}, {14, 6.4}, {17.4, 6.4}, {17.4, 16}, {2.6, 16}});
            circle(c, {10, 11}, 3.0f);
            break;
        default: break;
    }
    return true;
}

}  // namespace ecomp::icons
