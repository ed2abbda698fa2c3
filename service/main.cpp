// The reference service's executable. (Being written.)
int main() { return 0; }
