// Icons 50-73: folders, files and transfer marks.
#include "geometry.hpp"

namespace ecomp::icons {
namespace {

// A paper clip at 45 degrees: a lead-in, the large bend, the long side and the small bend.
constexpr Pos2 kPaperclip[] = {
    {5.3463, 10.4889}, {11.0031, 4.8321}, {11.5105, 4.4427}, {12.1014, 4.1980}, {12.7355, 4.1145}, {13.3696, 4.1980},
    {13.9605, 4.4427}, {14.4679, 4.8321}, {14.8573, 5.3395}, {15.1020, 5.9304}, {15.1855, 6.5645}, {15.1020, 7.1986},
    {14.8573, 7.7895}, {14.4679, 8.2969}, {7.3969, 15.3679}, {7.0868, 15.5932}, {6.7223, 15.7116}, {6.3391, 15.7116},
    {5.9746, 15.5932}, {5.6645, 15.3679}, {5.4392, 15.0578}, {5.3208, 14.6933}, {5.3208, 14.3101}, {5.4392, 13.9456},
    {5.6645, 13.6355}, {12.1698, 7.1302},
};

void page(const IconCanvas& c) {
    draw::outline(c, 1.3f, {{4.5, 2.8}, {11.8, 2.8}, {15.5, 6.5}, {15.5, 17.2}, {4.5, 17.2}});
    draw::polyline(c, 0.8f, {{11.6, 3}, {11.6, 6.7}, {15.3, 6.7}});
}

// Shared by folder and folder_plus. Its body spans x 2.8 to 17.2 and y 6.2 to 16.2, which puts the
// plus of folder_plus at the middle, (10, 11.2).
void folder_shape(const IconCanvas& c) {
    draw::outline(c, 1.4f, {{2.8, 4.2}, {8, 4.2}, {9.8, 6.2}, {17.2, 6.2}, {17.2, 16.2}, {2.8, 16.2}});
}

}  // namespace

// Returns false without drawing when the id lies outside folder to bookmark. Those two must stay
// the ends of an unbroken run in IconId, or ids of another group would be claimed here.
bool paint_file_group(IconId id, const IconCanvas& c) {
    if (id < folder || id > bookmark) return false;
    using namespace draw;
    constexpr float r = 0.38f;
    switch (id) {
        case folder: folder_shape(c); break;
        case folder_open:
            // The back is left open on the right: it stops at (15.8, 8.6), just above the front
            // flap's top edge at 8.8. Both shapes start from the same corner, (2.6, 15.8).
            polyline(c, 1.3f, {{2.6, 15.8}, {2.6, 4.4}, {7.6, 4.4}, {9.4, 6.2}, {15.8, 6.2}, {15.8, 8.6}});
            outline(c, 1.2f, {{2.6, 15.8}, {5, 8.8}, {17.6, 8.8}, {15.2, 15.8}});
            break;
        case folder_plus:
            folder_shape(c);
            line(c, {10, 8.8}, {10, 13.6});
            line(c, {7.6, 11.2}, {12.4, 11.2});
            break;
        case file: page(c); break;
        case file_text:
            page(c);
            line(c, {7.2, 9.4}, {12.8, 9.4});
            line(c, {7.2, 12}, {12.8, 12});
            line(c, {7.2, 14.6}, {10.8, 14.6});
            break;
        case file_plus:
            page(c);
            line(c, {10, 9.2}, {10, 14.4});
            line(c, {7.4, 11.8}, {12.6, 11.8});
            break;
        case file_code:
            page(c);
            polyline(c, r, {{8.8, 9.6}, {6.8, 11.8}, {8.8, 14}});
            polyline(c, r, {{11.2, 9.6}, {13.2, 11.8}, {11.2, 14}});
            break;
        case file_music:
            page(c);
            polyline(c, r, {{9.8, 14}, {9.8, 9}, {12.5, 9.9}});
            // The note's head reaches the stem: 8.5 + 1.35 = 9.85, just past the stem's x of 9.8.
            dot(c, {8.5, 14.1}, 1.35f);
            break;
        case file_image:
            page(c);
            dot(c, {8, 9.2}, 1.0f);
            polyline(c, r, {{6.4, 14.8}, {9.4, 11.6}, {11.4, 13.6}, {12.6, 12.4}, {14, 14.8}});
            break;
        case file_archive:
            page(c);
            // The teeth alternate between x 7.3 to 8.8 and 8.2 to 9.7, two units apart, and the
            // pull below spans both, 7.3 to 9.7.
            line(c, {7.3, 5.8}, {8.8, 5.8});
            line(c, {8.2, 7.8}, {9.7, 7.8});
            line(c, {7.3, 9.8}, {8.8, 9.8});
            line(c, {8.2, 11.8}, {9.7, 11.8});
            centred(c, {7.3, 13.5}, {9.7, 15.4}, 0.5f);
            break;
        case file_check:
            page(c);
            polyline(c, r, {{7.2, 11.8}, {9.2, 13.8}, {13, 9.8}});
            break;
        case download:
            line(c, {10, 3}, {10, 13});
            polyline(c, r, {{6, 9.2}, {10, 13.2}, {14, 9.2}});
            polyline(c, r, {{3.2, 13.2}, {3.2, 16.8}, {16.8, 16.8}, {16.8, 13.2}});
            break;
        case upload:
            // The shaft stops 0.2 short of the head's tip at (10, 3), as it does in download, so
            // its end does not poke through the point.
            line(c, {10, 13.2}, {10, 3.2});
            polyline(c, r, {{6, 7}, {10, 3}, {14, 7}});
            polyline(c, r, {{3.2, 13.2}, {3.2, 16.8}, {16.8, 16.8}, {16.8, 13.2}});
            break;
        case file_import:
            // The page's left side is left open between y = 6.6 and 14.4 to let the arrow in; the
            // arrow runs at 10.5, the middle of that gap.
            polyline(c, 1.3f,
                     {{6.6, 6.6}, {6.6, 2.8}, {12.6, 2.8}, {16.4, 6.6}, {16.4, 17.2}, {6.6, 17.2}, {6.6, 14.4}});
            polyline(c, 0.8f, {{12.5, 3}, {12.5, 6.7}, {16.2, 6.7}});
            line(c, {2.4, 10.5}, {12, 10.5});
            polyline(c, r, {{9.2, 7.8}, {12, 10.5}, {9.2, 13.2}});
            break;
        case file_export:
            // Here the gap is on the right side, from y = 7 to 14.4, with the arrow leaving
            // through its middle at 10.7.
            polyline(c, 1.3f, {{13.4, 14.4}, {13.4, 17.2}, {3.6, 17.2}, {3.6, 2.8}, {10, 2.8}, {13.4, 6.2}, {13.4, 7}});
            polyline(c, 0.8f, {{9.9, 3}, {9.9, 6.3}, {13.2, 6.3}});
            line(c, {8, 10.7}, {17.6, 10.7});
            polyline(c, r, {{14.8, 8}, {17.6, 10.7}, {14.8, 13.4}});
            break;
        case save:
            outline(c, 0.45f, {{3.2, 3.2}, {14, 3.2}, {16.8, 6}, {16.8, 16.8}, {3.2, 16.8}});
            // The upper box shares the disk's top edge at 3.2 and must end before x = 14, where
            // the corner is cut; the lower box shares the bottom edge at 16.8.
            centred(c, {6.2, 3.2}, {12.8, 7.8}, 0.5f);
            centred(c, {5.8, 11.8}, {14.2, 16.8}, 0.5f);
            break;
        case archive:
            inside(c, {2.6, 3.6}, {17.4, 7.2}, 1.2f);
            polyline(c, r, {{3.8, 7.2}, {3.8, 16.6}, {16.2, 16.6}, {16.2, 7.2}});
            line(c, {8, 10.6}, {12, 10.6});
            break;
        case inbox:
            outline(c, 0.45f, {{4.8, 3.6}, {15.2, 3.6}, {17.2, 11.2}, {17.2, 16.4}, {2.8, 16.4}, {2.8, 11.2}});
            polyline(c, r, {{2.8, 11.4}, {7, 11.4}, {8.2, 13.4}, {11.8, 13.4}, {13, 11.4}, {17.2, 11.4}});
            break;
        case clipboard:
            centred(c, {7.2, 2.8}, {12.8, 5.4}, 1.0f);
            // The board starts on the clip's left edge and ends on its right one, so no line runs
            // across the clip between x = 7.2 and 12.8.
            polyline(c, r, {{7.2, 4.2}, {4.4, 4.2}, {4.4, 17}, {15.6, 17}, {15.6, 4.2}, {12.8, 4.2}});
            break;
        case clipboard_check:
            centred(c, {7.2, 2.8}, {12.8, 5.4}, 1.0f);
            polyline(c, r, {{7.2, 4.2}, {4.4, 4.2}, {4.4, 17}, {15.6, 17}, {15.6, 4.2}, {12.8, 4.2}});
            polyline(c, r, {{7.2, 11.2}, {9.2, 13.2}, {13.2, 9}});
            break;
        // The bends are already sampled in the table, the large one in 15-degree steps about 0.64
        // apart, so only a slight rounding of 0.2 is used.
        case paperclip: rounded_polyline(c, kPaperclip, 0.2f); break;
        case link:
            // The half circle runs from (6.6, 13.4) through (3.2, 10) to (6.6, 6.6), the starts of
            // the two straight rails. The rails follow centre and radius: 10 - 3.4 and 10 + 3.4.
            arc(c, {6.6, 10}, 3.4f, pi / 2, 3 * pi / 2, 10);
            line(c, {6.6, 6.6}, {9.2, 6.6});
            line(c, {6.6, 13.4}, {9.2, 13.4});
            arc(c, {13.4, 10}, 3.4f, -pi / 2, pi / 2, 10);
            line(c, {10.8, 6.6}, {13.4, 6.6});
            line(c, {10.8, 13.4}, {13.4, 13.4});
            line(c, {7.4, 10}, {12.6, 10});
            break;
        case link_off:
            arc(c, {6, 10}, 3.2f, pi / 2, 3 * pi / 2, 10);
            // The rails stop at 7.6 and resume at 12.4, a gap of 4.8 against 1.6 in link, which
            // leaves room for the slash through (10, 10).
            line(c, {6, 6.8}, {7.6, 6.8});
            line(c, {6, 13.2}, {7.6, 13.2});
            arc(c, {14, 10}, 3.2f, -pi / 2, pi / 2, 10);
            line(c, {12.4, 6.8}, {14, 6.8});
            line(c, {12.4, 13.2}, {14, 13.2});
            line(c, {4.2, 4.2}, {15.8, 15.8});
            break;
        case bookmark: outline(c, 1.0f, {{5.2, 3.2}, {14.8, 3.2}, {14.8, 16.8}, {10, 13.2}, {5.2, 16.8}}); break;
        default: break;
    }
    // True says that the id is in this group's range; the default case also ends here.
    return true;
}

}  // namespace ecomp::icons
