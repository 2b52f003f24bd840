/*
 * Hands the command line to lorvane::runApplication and returns its status.
 */
#include "app/Bootstrap.h"

int main(int argc, char **argv)
{
    return lorvane::runApplication(argc, argv);
}
