// The desktop client's entry point: builds the real platform seams and hands control to the
// GTK main loop. (Being wired up.)
#include <cstdio>

int main() {
    std::puts("zorvane");
    return 0;
}
