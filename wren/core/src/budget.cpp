#include "wren/budget.h"

namespace wren {

swf::MemoryPool& PlayerMemory() {
  // Never destroyed: threads of the player may still hold from it at process exit.
  static swf::MemoryPool* pool = new swf::MemoryPool(kPlayerBudget);
  return *pool;
}

}  // namespace wren
