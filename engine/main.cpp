// Morvek: one dose simulation run per start, in the current directory.
int main() { return 0; }
