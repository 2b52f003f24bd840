// The terminal library starts empty; its classes are added here.
namespace lorvane { int terminalLibraryAnchor = 0; }
