#include "app/win_main.h"

int main() {
    return bm::WinMain();
}
