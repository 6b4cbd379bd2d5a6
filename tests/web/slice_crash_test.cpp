// A slice of work that ends by an exception under node: the lines printed before it, in both
// streams, must still be written (they are held until the slice ends), and the run must fail.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

extern "C" void gs_schedule(void (*fn)(void*), void* arg);

namespace {

void crashing_slice(void*) {
    std::printf("in the slice, before the throw\n");
    std::fprintf(stderr, "an error line in the slice\n");
    throw std::runtime_error("the slice failed");
}

}  // namespace

int main() {
    // Reads the environment as the game does, so the start code's use of it is linked in.
    if (std::getenv("GIGASTOMP_CONFIG_PASSWORD")) std::printf("a password is set\n");
    std::printf("before the first slice\n");
    gs_schedule(crashing_slice, nullptr);
    return 0;
}
