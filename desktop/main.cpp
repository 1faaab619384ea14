#include "app.hpp"

int main() { return orvane::run(); }
