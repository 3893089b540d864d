// An empty entry point that exits at once with status 0.
int main(){}
