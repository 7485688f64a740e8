// Times the drawing primitives on a 1024 x 768 back buffer and prints each beside a peer, with the
// ratio (peer time / our time: above 1, ours is faster):
//   fill      the flood fill of the whole open buffer, against memset of the same bytes;
//   spiral    the flood fill of a one-pixel spiral corridor (about half the buffer), against a plain
//             breadth-first fill of the same corridor with a queue of pixel positions;
//   box       box_fill of the whole buffer, against memset;
//   disc      a disc of diameter 700 (the pen of 700), against memset of its bounding rows;
//   sphere    the shaded sphere of the same diameter, against the disc.
//   kuvix_drawing_bench [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_timing.h"
#include "graphics/drawing.h"

using namespace kuvix;

namespace {

constexpr int W = 1024, H = 768;
constexpr uint8_t WALL = 7, OPEN = 9;

void report(const char* what, double ours, const char* peer, double theirs) {
    std::printf("%-8s %9.3f ms   %-30s %9.3f ms   ratio %.2f\n", what, ours * 1e3, peer, theirs * 1e3,
                theirs / ours);
}

// Concentric one-pixel rings two apart, each joined to the next inside and cut beside the joint.
void make_spiral(std::vector<uint8_t>& px) {
    std::fill(px.begin(), px.end(), WALL);
    auto open = [&](int x, int y) { px[size_t(y) * W + x] = OPEN; };
    for (int o = 0; 2 * o < H; o += 2) {
        for (int x = o; x <= W - 1 - o; ++x) open(x, o), open(x, H - 1 - o);
        for (int y = o; y <= H - 1 - o; ++y) open(o, y), open(W - 1 - o, y);
        if (o > 0) open(o - 1, o), px[size_t(o - 1) * W + o - 2] = WALL;
    }
}

void queue_fill(std::vector<uint8_t>& px, int x, int y, uint8_t color) {
    uint8_t old = px[size_t(y) * W + x];
    std::vector<int32_t> queue{y * W + x};
    px[size_t(y) * W + x] = color;
    for (size_t head = 0; head < queue.size(); ++head) {
        int32_t at = queue[head], cx = at % W, cy = at / W;
        const int32_t next[4] = {cx > 0 ? at - 1 : -1, cx + 1 < W ? at + 1 : -1, cy > 0 ? at - W : -1,
                                 cy + 1 < H ? at + W : -1};
        for (int32_t n : next)
            if (n >= 0 && px[size_t(n)] == old) px[size_t(n)] = color, queue.push_back(n);
    }
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (rounds < 1) rounds = 1;
    std::vector<uint8_t> px(size_t(W) * H), copy(px.size());
    Canvas c{px.data(), W, H};
    std::printf("1024 x 768, %d rounds, best of each\n", rounds);

    auto clear = [&] { std::fill(px.begin(), px.end(), OPEN); };
    double fill = best_of(rounds, clear, [&] { flood_fill(c, 500, 400, 50); });
    double set = best_of(rounds, clear, [&] { std::memset(px.data(), 50, px.size()); });
    report("fill", fill, "memset", set);

    auto spiral = [&] { make_spiral(px); };
    double ours = best_of(rounds, spiral, [&] { flood_fill(c, 0, 0, 50); });
    double queue = best_of(rounds, spiral, [&] { queue_fill(px, 0, 0, 50); });
    report("spiral", ours, "breadth-first queue", queue);

    double box = best_of(rounds, clear, [&] { box_fill(c, 0, 0, W, H, 50); });
    report("box", box, "memset", set);

    double disc = best_of(rounds, clear, [&] { plot_pen(c, 512, 384, 700, 50); });
    double rows =
        best_of(rounds, clear, [&] { std::memset(px.data() + size_t(34) * W, 50, size_t(700) * W); });
    report("disc", disc, "memset of its rows", rows);

    double sphere = best_of(rounds, clear, [&] { draw_sphere(c, 512, 384, 700, 2); });
    report("sphere", sphere, "the disc", disc);
    return 0;
}
