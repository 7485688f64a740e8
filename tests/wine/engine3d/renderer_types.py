"""The renderer types the Wine tests of the 3D view run their cases on: every type built, and the two
families (OpenGL draws into a child window, Direct3D into a back buffer copied to the main window)."""
GL_TYPES = (1, 2)
# Direct3D 6 and 5, and the first interfaces with execute buffers (type 4).
OLDER_D3D_TYPES = (6, 5, 4)
D3D_TYPES = (8, 7) + OLDER_D3D_TYPES
TYPES = GL_TYPES + D3D_TYPES
# The types whose views have a stencil buffer (Direct3D 5 and type 4 have none).
STENCIL_TYPES = (1, 2, 6, 7, 8)
