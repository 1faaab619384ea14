#include "app.hpp"

int main() { orvane::run(); }
