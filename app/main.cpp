// The kestrove program: the status window with the built-in simulator stand-in.
#include "app/entry.h"
#include "platform/window/winapi.h"

int main() {
    using namespace kvt;
    return wWinMain(GetModuleHandleW(nullptr), nullptr, u"", SW_SHOWNORMAL);
}
