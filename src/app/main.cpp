/*
 * Starts the application object and turns a failed initialisation into EXIT_FAILURE.
 */
#include <cstdlib>

#include "KeytrigApp.h"

int main(int argc, char** argv) {
    CKeytrigApp app(argc, argv);
    if (!app.InitInstance()) {
        return EXIT_FAILURE;
    }
    return app.Run();
}
