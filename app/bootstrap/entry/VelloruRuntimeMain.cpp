// The process entry of the runtime executable.

#include "app/bootstrap/NativeGameBootstrap.h"

int main(int argc, char** argv) {
    return WexorNativeGame::RunNativeGameFirstStage(argc, argv);
}
