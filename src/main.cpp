/*
 * The program entry passes all start-up and running to `app::app_main`.
 */
#include "src/app_main.hpp"

int main() { app::app_main(); }
