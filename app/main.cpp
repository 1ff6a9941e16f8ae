/*
 * Starts the app and returns its result as the exit code.
 */
#include "app/core/AppMain.h"

int main(int argc, char** argv) {
    return RunStreetApp(argc, argv);
}
