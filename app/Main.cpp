#include "app/Convert.h"
#include "system/Console.h"
#include "system/System.h"

int main(int argc, char** argv) {
    StartUp();
    return RunCommandLine(argc, argv);
}
