/*
 * Starts the system up, then returns the command-line run's exit status.
 */
#include "app/Convert.h"
#include "system/System.h"

int main(int argc, char** argv) {
    quadwise::StartUp();
    return quadwise::RunCommandLine(argc, argv);
}
