/*
 * Hands the arguments and ProgramEntry to the run-time library's RunProgram.
 */
#include "app/tarvex.h"
#include "rtl/Process.h"

int main(int argc, char** argv) { rtl::RunProgram(argc, argv, tarvex::ProgramEntry); }
