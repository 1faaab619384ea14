// Where GNUstep's headers look for the blocks runtime's interface when the
// compiler has blocks: here, libBlocksRuntime's (GNUstep itself was built
// without blocks).
#pragma once

#include <Block.h>
