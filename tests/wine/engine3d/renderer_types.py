"""The renderer types the Wine tests of the 3D view run their cases on: every type built, and the two
families (OpenGL draws into a child window, Direct3D into a back buffer copied to the main window)."""
GL_TYPES = (1, 2)
D3D_TYPES = (4, 7, 8)
TYPES = GL_TYPES + D3D_TYPES
# The types whose views have a stencil buffer (the execute-buffer type 4 never has one).
STENCIL_TYPES = (1, 2, 7, 8)
