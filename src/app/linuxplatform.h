#pragma once

// Installs the Linux implementation of every platform service. Called once, first thing in main.
void installLinuxPlatform();
