/*
 * Draws clipped GUI meshes with OpenGL ES into an off-screen EGL pbuffer and hands the finished
 * picture back as pixels. GlReference::create builds the display, context, surface and one shader
 * program, and Impl owns them until destruction. After that, apply_textures has to upload a
 * texture before draw can use it, because draw passes over meshes whose texture is not in the map,
 * and read_pixels returns what the latest draw left. These calls first make the instance's own
 * context current, since the current context belongs to the thread and another instance may have
 * taken it.
 */
#include "raster_glref/gl_reference.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cmath>
#include <map>

namespace raster_glref {
namespace {

// The GL functions are called through this table, whose pointers stay null until load_all fills
// them. Each entry needs a matching name in load_all's list: one declared only here would compile
// and then crash when called.
struct Gl {
#define GLFN(ret, name, ...) ret (*name)(__VA_ARGS__) = nullptr;
    GLFN(void, Viewport, GLint, GLint, GLsizei, GLsizei)
    GLFN(void, ClearColor, GLfloat, GLfloat, GLfloat, GLfloat)
    GLFN(void, Clear, GLbitfield)
    GLFN(void, Enable, GLenum)
    GLFN(void, Disable, GLenum)
    GLFN(void, BlendFunc, GLenum, GLenum)
    GLFN(void, Scissor, GLint, GLint, GLsizei, GLsizei)
    GLFN(GLuint, CreateShader, GLenum)
    GLFN(void, ShaderSource, GLuint, GLsizei, const GLchar* const*, const GLint*)
    GLFN(void, CompileShader, GLuint)
    GLFN(GLuint, CreateProgram)
    GLFN(void, AttachShader, GLuint, GLuint)
    GLFN(void, BindAttribLocation, GLuint, GLuint, const GLchar*)
    GLFN(void, LinkProgram, GLuint)
    GLFN(void, UseProgram, GLuint)
    GLFN(GLint, GetUniformLocation, GLuint, const GLchar*)
    GLFN(void, Uniform2f, GLint, GLfloat, GLfloat)
    GLFN(void, Uniform1i, GLint, GLint)
    GLFN(void, GenBuffers, GLsizei, GLuint*)
    GLFN(void, BindBuffer, GLenum, GLuint)
    GLFN(void, BufferData, GLenum, GLsizeiptr, const void*, GLenum)
    GLFN(void, EnableVertexAttribArray, GLuint)
    GLFN(void, VertexAttribPointer, GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)
    GLFN(void, GenTextures, GLsizei, GLuint*)
    GLFN(void, DeleteTextures, GLsizei, const GLuint*)
    GLFN(void, BindTexture, GLenum, GLuint)
    GLFN(void, ActiveTexture, GLenum)
    GLFN(void, TexParameteri, GLenum, GLenum, GLint)
    GLFN(void, TexImage2D, GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)
    GLFN(void, TexSubImage2D, GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)
    GLFN(void, PixelStorei, GLenum, GLint)
    GLFN(void, DrawElements, GLenum, GLsizei, GLenum, const void*)
    GLFN(void, ReadPixels, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)
    GLFN(void, Finish)
    GLFN(const GLubyte*, GetString, GLenum)
#undef GLFN
};

// F is deduced from the member being filled, so the untyped pointer EGL returns takes the
// signature declared in Gl and no type has to be repeated.
template <typename F>
bool load(F& f, const char* name) {
    f = reinterpret_cast<F>(eglGetProcAddress(name));
    return f != nullptr;
}

bool load_all(Gl& g) {
    bool ok = true;
// clang-format off
#define L(name) ok = load(g.name, "gl" #name) && ok;
    L(Viewport) L(ClearColor) L(Clear) L(Enable) L(Disable) L(BlendFunc)
    L(Scissor) L(CreateShader) L(ShaderSource) L(CompileShader) L(CreateProgram) L(AttachShader)
    L(BindAttribLocation) L(LinkProgram) L(UseProgram) L(GetUniformLocation) L(Uniform2f) L(Uniform1i)
    L(GenBuffers) L(BindBuffer) L(BufferData) L(EnableVertexAttribArray) L(VertexAttribPointer) L(GenTextures)
    L(DeleteTextures) L(BindTexture) L(ActiveTexture) L(TexParameteri) L(TexImage2D) L(TexSubImage2D)
    L(PixelStorei) L(DrawElements) L(ReadPixels) L(Finish) L(GetString)
#undef L
    return ok;
}
// clang-format on

const char* kVertex = R"(
attribute vec2 a_pos;
attribute vec2 a_uv;
attribute vec4 a_colour;
uniform vec2 u_size;
varying vec2 v_uv;
varying vec4 v_colour;
void main() {
    // Device row 0 lands on framebuffer row 0, which glReadPixels returns first.
    gl_Position = vec4(2.0 * a_pos.x / u_size.x - 1.0, 2.0 * a_pos.y / u_size.y - 1.0, 0.0, 1.0);
    v_uv = a_uv;
    v_colour = a_colour;
})";

// Neither shader has a #version line, so both compile as GLSL ES 1.00, which is why they use
// attribute, varying and texture2D even in an ES 3 context. Fragment shaders have no default float
// precision there, hence the explicit one. The product is written as it is, with alpha already
// multiplied into the colour, to suit the blending set in draw.
const char* kFragment = R"(
precision highp float;
uniform sampler2D u_tex;
varying vec2 v_uv;
varying vec4 v_colour;
void main() { gl_FragColor = v_colour * texture2D(u_tex, v_uv); })";

// Ordered by kind first and number second, so equal numbers of different kinds remain separate
// textures: {0, 7} sorts before {1, 3}.
struct TextureKey {
    int kind;
    std::uint64_t number;
    bool operator<(const TextureKey& o) const { return kind != o.kind ? kind < o.kind : number < o.number; }
};

// A name of 0 marks an entry with no GL texture yet; glGenTextures does not hand out 0.
struct GlTexture {
    GLuint name = 0;
    int width = 0, height = 0;
};

}  // namespace

// The handles start at EGL's "none" values so that the destructor can run at whatever stage create
// gave up and release just what exists. Buffers, program and textures are not deleted one by one:
// they belong to the context and go with it.
struct GlReference::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    int width = 0, height = 0;
    Gl gl;
    GLuint program = 0, vbo = 0, ibo = 0;
    GLint u_size = -1, u_tex = -1;
    std::map<TextureKey, GlTexture> textures;

    bool current() const { return eglMakeCurrent(display, surface, surface, context) == EGL_TRUE; }

    ~Impl() {
        if (display != EGL_NO_DISPLAY) {
            // The context is released from the thread first, because EGL puts off destroying a
            // context or surface that is still current.
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
            if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
            // The display is left initialised: terminating it unloads Mesa's driver, whose
            // few process-lifetime allocations then show up as leaks of an unknown module.
        }
    }
};

// The constructor and destructor are defined here, after Impl, because unique_ptr needs the
// complete type to delete it.
GlReference::GlReference(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GlReference::~GlReference() = default;

// Each failure returns null with a short reason, written only if the caller passed a place for it.
// Whatever was built up to then is released by Impl's destructor as the local pointer goes out of
// scope.
std::unique_ptr<GlReference> GlReference::create(int width, int height, std::string* error) {
    auto fail = [&](const char* what) -> std::unique_ptr<GlReference> {
        if (error) *error = what;
        return nullptr;
    };
    auto impl = std::make_unique<Impl>();
    impl->width = width;
    impl->height = height;
    // The function belongs to an EGL extension and has to be looked up at run time. If it is
    // absent, display keeps its "none" value and the check below reports that together with a
    // failed call. The surfaceless platform needs no window system.
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display)
        impl->display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (impl->display == EGL_NO_DISPLAY) return fail("no surfaceless EGL display");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(impl->display, &major, &minor)) {
        // Reset so that the destructor does not make EGL calls on a display that was not
        // initialised.
        impl->display = EGL_NO_DISPLAY;
        return fail("eglInitialize failed");
    }
    // eglCreateContext makes a context for the API bound to the thread, so this has to come before
    // it.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("eglBindAPI failed");
    // The channel sizes are minimums. Alpha is asked for because draw clears to transparent and
    // the alpha it blends is read back.
    const EGLint config_attribs[] = {EGL_SURFACE_TYPE,
                                     EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_ES3_BIT,
                                     EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_ALPHA_SIZE,
                                     8,
                                     EGL_SAMPLES,
                                     0,
                                     EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    // eglChooseConfig succeeds even when nothing matches, so the count has to be checked as well.
    if (!eglChooseConfig(impl->display, config_attribs, &config, 1, &count) || count < 1)
        return fail("no pbuffer EGL config");
    const EGLint context_attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    impl->context = eglCreateContext(impl->display, config, EGL_NO_CONTEXT, context_attribs);
    if (impl->context == EGL_NO_CONTEXT) return fail("eglCreateContext failed");
    const EGLint surface_attribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    impl->surface = eglCreatePbufferSurface(impl->display, config, surface_attribs);
    if (impl->surface == EGL_NO_SURFACE) return fail("eglCreatePbufferSurface failed");
    // GL calls act on the current context, so the shader, buffer and state calls below depend on
    // this one.
    if (!impl->current()) return fail("eglMakeCurrent failed");
    Gl& gl = impl->gl;
    if (!load_all(gl)) return fail("missing GL entry points");

    const GLuint vs = gl.CreateShader(GL_VERTEX_SHADER);
    gl.ShaderSource(vs, 1, &kVertex, nullptr);
    gl.CompileShader(vs);
    const GLuint fs = gl.CreateShader(GL_FRAGMENT_SHADER);
    gl.ShaderSource(fs, 1, &kFragment, nullptr);
    gl.CompileShader(fs);
    impl->program = gl.CreateProgram();
    gl.AttachShader(impl->program, vs);
    gl.AttachShader(impl->program, fs);
    // Attribute locations take effect at the next link, so they are bound before LinkProgram. draw
    // relies on the fixed numbers 0, 1 and 2 and does not query them.
    gl.BindAttribLocation(impl->program, 0, "a_pos");
    gl.BindAttribLocation(impl->program, 1, "a_uv");
    gl.BindAttribLocation(impl->program, 2, "a_colour");
    gl.LinkProgram(impl->program);
    // Uniform calls write to the program in use, so it is selected first. It stays selected and
    // keeps its uniform values, which is why draw sets neither.
    gl.UseProgram(impl->program);
    impl->u_size = gl.GetUniformLocation(impl->program, "u_size");
    impl->u_tex = gl.GetUniformLocation(impl->program, "u_tex");
    gl.Uniform2f(impl->u_size, static_cast<float>(width), static_cast<float>(height));
    // Texture unit 0, the one apply_textures and draw select with GL_TEXTURE0.
    gl.Uniform1i(impl->u_tex, 0);
    gl.GenBuffers(1, &impl->vbo);
    gl.GenBuffers(1, &impl->ibo);
    gl.Viewport(0, 0, width, height);
    // Rows are tightly packed in both directions, with no padding at the end of a row.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    return std::unique_ptr<GlReference>(new GlReference(std::move(impl)));
}

// Entries are applied in the order given, and that order matters: a partial update writes into
// storage that an earlier full image of the same id must have allocated.
void GlReference::apply_textures(const gui_core::TexturesDelta& delta) {
    Impl& s = *impl_;
    s.current();
    Gl& gl = s.gl;
    gl.ActiveTexture(GL_TEXTURE0);
    for (const auto& [id, d] : delta.set) {
        const TextureKey key{static_cast<int>(id.kind), id.number};
        const auto w = static_cast<GLsizei>(d.image.width), h = static_cast<GLsizei>(d.image.height);
        // Looking up a new key inserts an entry with name 0, which the next line turns into a GL
        // texture. A known id keeps its GL name, so a new full image replaces the old storage
        // under it.
        GlTexture& t = s.textures[key];
        if (t.name == 0) gl.GenTextures(1, &t.name);
        gl.BindTexture(GL_TEXTURE_2D, t.name);
        // Without a position the image is the whole texture and sets its size. With one it
        // overwrites a rectangle: an 8x8 image at {16, 0} replaces columns 16 to 23 of rows 0 to
        // 7. The bytes are stored as plain RGBA, so filtering and blending work on them without
        // sRGB conversion.
        if (!d.pos) {
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, d.image.pixels.data());
            t.width = w;
            t.height = h;
        } else {
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>((*d.pos)[0]), static_cast<GLint>((*d.pos)[1]), w, h,
                             GL_RGBA, GL_UNSIGNED_BYTE, d.image.pixels.data());
        }
        // The magnification option decides both filters. The minifying filter has to be set in any
        // case: GL's default expects mipmaps, and with only level 0 uploaded the texture would be
        // incomplete and sample as black.
        const GLint filter = d.options.magnification == gui_core::TextureOptions::Nearest ? GL_NEAREST : GL_LINEAR;
        const GLint wrap = d.options.wrap_mode == gui_core::TextureOptions::Repeat           ? GL_REPEAT
                           : d.options.wrap_mode == gui_core::TextureOptions::MirroredRepeat ? GL_MIRRORED_REPEAT
                                                                                             : GL_CLAMP_TO_EDGE;
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    }
}

// Vertex positions and clip rectangles are multiplied by ppp to reach framebuffer pixels. Meshes
// are gathered on the CPU first and drawn afterwards in the order given, which blending depends
// on.
void GlReference::draw(const std::vector<gui_core::ClippedPrimitive>& primitives, float ppp) {
    Impl& s = *impl_;
    s.current();
    Gl& gl = s.gl;
    // Clearing obeys the scissor, and the previous draw leaves it enabled with its last rectangle,
    // so without this only that part would be cleared.
    gl.Disable(GL_SCISSOR_TEST);
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_BLEND);
    // Source-over for colours that already carry their alpha: result = source + destination * (1 -
    // source alpha). Half-transparent red (0.5, 0, 0, 0.5) over opaque white gives (1, 0.5, 0.5,
    // 1).
    gl.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.Enable(GL_SCISSOR_TEST);
    gl.BindBuffer(GL_ARRAY_BUFFER, s.vbo);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ibo);

    // All meshes in one upload; each primitive draws its index range under its scissor.
    struct Draw {
        GLint x, y;
        GLsizei w, h;
        std::size_t first, count;
        GLuint texture;
    };
    std::vector<float> verts;
    std::vector<std::uint32_t> idx;
    std::vector<Draw> draws;
    for (const gui_core::ClippedPrimitive& p : primitives) {
        const auto* m = std::get_if<gui_core::Mesh>(&p.primitive);
        if (m == nullptr || m->empty()) continue;
        const auto t = s.textures.find(TextureKey{static_cast<int>(m->texture_id.kind), m->texture_id.number});
        if (t == s.textures.end()) continue;
        // The clip rectangle grows outwards to whole pixels: 10.2 to 20.1 at a scale of 1.5 is
        // 15.3 to 30.15, which becomes 15 to 31. GL counts scissor rows from framebuffer row 0,
        // and the vertex shader puts device row 0 there, so y needs no flip.
        const float x0 = std::floor(p.clip_rect.min.x * ppp), y0 = std::floor(p.clip_rect.min.y * ppp);
        const float x1 = std::ceil(p.clip_rect.max.x * ppp), y1 = std::ceil(p.clip_rect.max.y * ppp);
        // Written as a negated test so that NaN edges are dropped along with empty rectangles.
        if (!(x0 < x1 && y0 < y1)) continue;
        // Vertices already collected, at five floats each, shift this mesh's indices into the
        // shared buffer. After a first mesh of 4 vertices, 20 floats, base is 4 and index 2
        // becomes 6.
        const auto base = static_cast<std::uint32_t>(verts.size() / 5);
        for (const gui_core::Vertex& v : m->vertices) {
            verts.push_back(v.pos.x * ppp);
            verts.push_back(v.pos.y * ppp);
            verts.push_back(v.uv.x);
            verts.push_back(v.uv.y);
            // Red goes into the lowest byte, so on a little-endian machine the bytes lie in memory
            // as r, g, b, a, the order the colour attribute reads. Alpha is widened first because
            // shifting 255 by 24 does not fit an int.
            std::uint32_t c =
                v.color.r | (v.color.g << 8) | (v.color.b << 16) | (static_cast<std::uint32_t>(v.color.a) << 24);
            float cf;
            static_assert(sizeof cf == sizeof c);
            // The bits are copied, not converted, so that the colour can travel in the float
            // array. Opaque white is a NaN pattern, so this element must not be used as a number.
            __builtin_memcpy(&cf, &c, 4);
            verts.push_back(cf);
        }
        const std::size_t first = idx.size();
        for (std::uint32_t i : m->indices) idx.push_back(base + i);
        draws.push_back(Draw{static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLsizei>(x1 - x0),
                             static_cast<GLsizei>(y1 - y0), first, m->indices.size(), t->second.name});
    }
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * 4), verts.data(), GL_STREAM_DRAW);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(), GL_STREAM_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.EnableVertexAttribArray(1);
    gl.EnableVertexAttribArray(2);
    // A vertex takes 20 bytes: position at 0, texture coordinates at 8 and colour at 16. The
    // colour is normalised, so byte 255 reaches the shader as 1.0. Changing the layout means
    // changing the stride here and the divisor 5 used for base.
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(0));
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(8));
    gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 20, reinterpret_cast<const void*>(16));
    gl.ActiveTexture(GL_TEXTURE0);
    for (const Draw& d : draws) {
        gl.Scissor(d.x, d.y, d.w, d.h);
        gl.BindTexture(GL_TEXTURE_2D, d.texture);
        // With an index buffer bound, the last argument is a byte offset into it, hence four bytes
        // for each 32-bit index.
        gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(d.count), GL_UNSIGNED_INT,
                        reinterpret_cast<const void*>(d.first * 4));
    }
    // Waits until the commands have been carried out, so the picture is complete when draw
    // returns.
    gl.Finish();
}

// One value per pixel, starting with device row 0, with red in the lowest byte on a little-endian
// machine: opaque red reads as 0xff0000ff. Colours come back as blended, with alpha still
// multiplied in.
std::vector<std::uint32_t> GlReference::read_pixels() {
    Impl& s = *impl_;
    s.current();
    std::vector<std::uint32_t> px(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height));
    s.gl.ReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// The string comes from the current context, so this const method still changes which context the
// thread has current. A null result becomes an empty string.
std::string GlReference::renderer_name() const {
    impl_->current();
    const GLubyte* n = impl_->gl.GetString(GL_RENDERER);
    return n ? reinterpret_cast<const char*>(n) : "";
}

}  // namespace raster_glref
