// qmw-sim: runs one plugin file against a scenario file.
int main() { return 2; }
