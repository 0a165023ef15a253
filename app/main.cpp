// The kestrove program: the status window with the built-in simulator stand-in.
#include "app/entry.h"
#include "platform/window/winapi.h"
#include "refdata/download.h"

int main() {
    using namespace kvt;
    // libcurl's global set-up and the download server's address, before any thread starts.
    gf_initDownloads();
    const int code = wWinMain(GetModuleHandleW(nullptr), nullptr, u"", SW_SHOWNORMAL);
    gf_endDownloads();
    return code;
}
