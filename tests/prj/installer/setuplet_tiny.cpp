// A small program whose copies carry appended bytes in the carrier tests.
int main() { return 0; }
