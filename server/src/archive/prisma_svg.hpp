// The PRISMA 2020 flow diagram of a search drawn as SVG from its counts.
#pragma once
#include <string>

#include "domain/prisma.hpp"

namespace quillory {

std::string prismaSvg(const PrismaCounts& counts);

}  // namespace quillory
