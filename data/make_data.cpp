// Placeholder until the data builder lands.
int main() { return 0; }
