/*
 * Hands the process arguments to RunStreetApp and returns its exit code.
 */
#include "app/root/AppMain.h"

int main(int argc, char** argv) {
    return RunStreetApp(argc, argv);
}
