/*
 * Hands the command line to Startup::fromCommandLine and exits with its result.
 */
#include "app/startup.h"

int main(int argc, char *argv[])
{
    return Startup::fromCommandLine(argc, argv);
}
