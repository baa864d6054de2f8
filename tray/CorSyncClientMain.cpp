// The tray program CorSyncClient.
#include "tray/shell/TrayProgram.h"

int main(int argc, char **argv)
{
    return VizoRuze::RunTrayProgram(argc, argv);
}
