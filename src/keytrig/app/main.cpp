/*
 * Runs the window program; a failed start returns its own exit code.
 */
#include "keytrig/app/KeytrigApp.h"

int main(int argc, char** argv) {
    keytrig::app::CKeytrigApp app(argc, argv);
    if (!app.InitInstance()) {
        return app.ExitCode();
    }
    return app.Run();
}
