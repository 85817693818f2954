/*
 * Draws GUI frames with OpenGL, keeping each finished frame in an offscreen texture so that the
 * next one need redraw only what changed. A painted frame first stores its texture updates, then
 * FrameDamage compares it with the last one, and the resulting rectangles are cleared, redrawn and
 * copied to the window. A frame rendered on the CPU takes a shorter path: its changed pixels go
 * straight into the same offscreen texture, and the same present step copies them on. The two
 * paths store rows in opposite order, which a flag tells the present and the read-back. Everything
 * here needs the OpenGL context current on the calling thread, destruction included.
 */
#include "gui_shell/gl_renderer.hpp"

#include <SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace gui_shell {

// The entry points used, looked up through SDL so nothing depends on what libGL exports.
#define GUI_SHELL_GL_FUNCS(X)                                                                          \
    X(void, Viewport, GLint, GLint, GLsizei, GLsizei)                                                  \
    X(void, ClearColor, GLfloat, GLfloat, GLfloat, GLfloat)                                            \
    X(void, Clear, GLbitfield)                                                                         \
    X(void, Enable, GLenum)                                                                            \
    X(void, Disable, GLenum)                                                                           \
    X(void, BlendFuncSeparate, GLenum, GLenum, GLenum, GLenum)                                         \
    X(void, BlendEquation, GLenum)                                                                     \
    X(void, Scissor, GLint, GLint, GLsizei, GLsizei)                                                   \
    X(GLuint, CreateShader, GLenum)                                                                    \
    X(void, ShaderSource, GLuint, GLsizei, const GLchar* const*, const GLint*)                         \
    X(void, CompileShader, GLuint)                                                                     \
    X(void, GetShaderiv, GLuint, GLenum, GLint*)                                                       \
    X(void, GetShaderInfoLog, GLuint, GLsizei, GLsizei*, GLchar*)                                      \
    X(GLuint, CreateProgram)                                                                           \
    X(void, AttachShader, GLuint, GLuint)                                                              \
    X(void, LinkProgram, GLuint)                                                                       \
    X(void, GetProgramiv, GLuint, GLenum, GLint*)                                                      \
    X(void, GetProgramInfoLog, GLuint, GLsizei, GLsizei*, GLchar*)                                     \
    X(void, DeleteShader, GLuint)                                                                      \
    X(void, DeleteProgram, GLuint)                                                                     \
    X(void, UseProgram, GLuint)                                                                        \
    X(GLint, GetUniformLocation, GLuint, const GLchar*)                                                \
    X(void, Uniform2f, GLint, GLfloat, GLfloat)                                                        \
    X(void, Uniform1i, GLint, GLint)                                                                   \
    X(void, BindAttribLocation, GLuint, GLuint, const GLchar*)                                         \
    X(void, GenVertexArrays, GLsizei, GLuint*)                                                         \
    X(void, DeleteVertexArrays, GLsizei, const GLuint*)                                                \
    X(void, BindVertexArray, GLuint)                                                                   \
    X(void, GenBuffers, GLsizei, GLuint*)                                                              \
    X(void, DeleteBuffers, GLsizei, const GLuint*)                                                     \
    X(void, BindBuffer, GLenum, GLuint)                                                                \
    X(void, BufferData, GLenum, GLsizeiptr, const void*, GLenum)                                       \
    X(void, BufferSubData, GLenum, GLintptr, GLsizeiptr, const void*)                                  \
    X(void, EnableVertexAttribArray, GLuint)                                                           \
    X(void, VertexAttribPointer, GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)               \
    X(void, GenTextures, GLsizei, GLuint*)                                                             \
    X(void, DeleteTextures, GLsizei, const GLuint*)                                                    \
    X(void, BindTexture, GLenum, GLuint)                                                               \
    X(void, ActiveTexture, GLenum)                                                                     \
    X(void, TexParameteri, GLenum, GLenum, GLint)                                                      \
    X(void, TexImage2D, GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)    \
    X(void, TexSubImage2D, GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*) \
    X(void, PixelStorei, GLenum, GLint)                                                                \
    X(void, GenerateMipmap, GLenum)                                                                    \
    X(void, DrawElements, GLenum, GLsizei, GLenum, const void*)                                        \
    X(void, DrawRangeElements, GLenum, GLuint, GLuint, GLsizei, GLenum, const void*)                   \
    X(void, ReadPixels, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)                         \
    X(void, Finish)                                                                                    \
    X(void, GenFramebuffers, GLsizei, GLuint*)                                                         \
    X(void, DeleteFramebuffers, GLsizei, const GLuint*)                                                \
    X(void, BindFramebuffer, GLenum, GLuint)                                                           \
    X(void, FramebufferTexture2D, GLenum, GLenum, GLenum, GLuint, GLint)                               \
    X(GLenum, CheckFramebufferStatus, GLenum)                                                          \
    X(void, BlitFramebuffer, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum)

// Holds one function pointer for each entry of the list above, null until load() fills it. The
// same list generates both the members and their lookup, so a new entry point needs only one more
// line there.
struct GlRenderer::Gl {
#define GUI_SHELL_GL_MEMBER(ret, name, ...) ret(APIENTRY* name)(__VA_ARGS__) = nullptr;
    GUI_SHELL_GL_FUNCS(GUI_SHELL_GL_MEMBER)
#undef GUI_SHELL_GL_MEMBER
    bool load(std::string* missing) {
// Each expansion looks up one name and returns at the first that is not found, so pointers later
// in the list stay null. `missing` is written without a check and must not be null.
#define GUI_SHELL_GL_LOAD(ret, name, ...)                                                    \
    name = reinterpret_cast<ret(APIENTRY*)(__VA_ARGS__)>(SDL_GL_GetProcAddress("gl" #name)); \
    if (!name) {                                                                             \
        *missing = "gl" #name;                                                               \
        return false;                                                                        \
    }
        GUI_SHELL_GL_FUNCS(GUI_SHELL_GL_LOAD)
#undef GUI_SHELL_GL_LOAD
        return true;
    }
};

namespace {

// Positions arrive in points; the vertex shader maps them to clip space. Colours are
// premultiplied bytes, and so are texels, so the product is blended with ONE, 1 - src alpha.
const char* kVertexShader = R"(#version 330 core
uniform vec2 u_screen_size;
in vec2 a_pos;
in vec2 a_tc;
in vec4 a_srgba;
out vec4 v_rgba;
out vec2 v_tc;
void main() {
    gl_Position = vec4(2.0 * a_pos.x / u_screen_size.x - 1.0, 1.0 - 2.0 * a_pos.y / u_screen_size.y, 0.0, 1.0);
    v_rgba = a_srgba;
    v_tc = a_tc;
})";

const char* kFragmentShader = R"(#version 330 core
uniform sampler2D u_sampler;
in vec4 v_rgba;
in vec2 v_tc;
out vec4 f_color;
void main() {
    f_color = v_rgba * texture(u_sampler, v_tc);
})";

// Covers only the plain filters. set_texture turns the minification result into its mipmapped
// counterpart when the options ask for mipmaps.
GLint filter(std::uint8_t f) { return f == gui_core::TextureOptions::Nearest ? GL_NEAREST : GL_LINEAR; }
// Values other than the two repeating modes clamp to the edge, so an unknown mode still yields a
// valid OpenGL constant.
GLint wrap(std::uint8_t w) {
    switch (w) {
        case gui_core::TextureOptions::Repeat: return GL_REPEAT;
        case gui_core::TextureOptions::MirroredRepeat: return GL_MIRRORED_REPEAT;
        default: return GL_CLAMP_TO_EDGE;
    }
}

}  // namespace

// Builds the renderer step by step into `r`, so an early return lets the destructor free whatever
// was already made. Returns null on failure, with the reason in `error` if the caller passed one.
std::unique_ptr<GlRenderer> GlRenderer::create(std::string* error) {
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    r->gl_ = std::make_unique<Gl>();
    std::string missing;
    // The functions come first, since every later step calls through them. On failure no OpenGL
    // object exists yet, and the destructor has nothing to delete.
    if (!r->gl_->load(&missing)) {
        if (error) *error = "OpenGL function " + missing + " is missing";
        return nullptr;
    }
    Gl& gl = *r->gl_;
    // Returns 0 on failure, which OpenGL does not use as the name of a shader, so the callers can
    // test the result directly. The driver's log is cut to what fits in the buffer with its
    // terminating zero.
    auto compile = [&](GLenum kind, const char* src) -> GLuint {
        GLuint s = gl.CreateShader(kind);
        gl.ShaderSource(s, 1, &src, nullptr);
        gl.CompileShader(s);
        GLint ok = 0;
        gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[1024] = {};
            gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
            if (error) *error = std::string("OpenGL shader does not compile: ") + log;
            gl.DeleteShader(s);
            return 0;
        }
        return s;
    };
    GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
    if (!vs) return nullptr;
    GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!fs) {
        // The vertex shader is not yet attached to a program and `r` does not know of it, so it
        // has to be deleted here by hand.
        gl.DeleteShader(vs);
        return nullptr;
    }
    r->program_ = gl.CreateProgram();
    gl.AttachShader(r->program_, vs);
    gl.AttachShader(r->program_, fs);
    // Locations take effect only at the next link, so they are bound before LinkProgram. The
    // numbers 0, 1 and 2 must match the VertexAttribPointer calls below.
    gl.BindAttribLocation(r->program_, 0, "a_pos");
    gl.BindAttribLocation(r->program_, 1, "a_tc");
    gl.BindAttribLocation(r->program_, 2, "a_srgba");
    gl.LinkProgram(r->program_);
    // An attached shader is only marked for deletion and lives on until its program goes, so both
    // can be given up here whether or not the link succeeds.
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint linked = 0;
    gl.GetProgramiv(r->program_, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[1024] = {};
        gl.GetProgramInfoLog(r->program_, sizeof log, nullptr, log);
        if (error) *error = std::string("OpenGL program does not link: ") + log;
        // program_ is already set, so destroying `r` deletes the failed program.
        return nullptr;
    }
    r->u_screen_ = gl.GetUniformLocation(r->program_, "u_screen_size");
    r->u_tex_ = gl.GetUniformLocation(r->program_, "u_sampler");

    gl.GenVertexArrays(1, &r->vao_);
    // The vertex array records the attribute layout, the buffer each attribute reads from and the
    // element buffer binding. It must therefore be bound before the calls that follow, and vbo_
    // must be bound before the attribute pointers are set.
    gl.BindVertexArray(r->vao_);
    gl.GenBuffers(1, &r->vbo_);
    gl.GenBuffers(1, &r->ebo_);
    gl.BindBuffer(GL_ARRAY_BUFFER, r->vbo_);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, r->ebo_);
    const auto stride = static_cast<GLsizei>(sizeof(gui_core::Vertex));
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                           reinterpret_cast<const void*>(offsetof(gui_core::Vertex, pos)));
    gl.EnableVertexAttribArray(1);
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                           reinterpret_cast<const void*>(offsetof(gui_core::Vertex, uv)));
    gl.EnableVertexAttribArray(2);
    // GL_TRUE normalises the colour bytes to 0..1 for the shader: 255 arrives as 1.0 and 51 as
    // 0.2.
    gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                           reinterpret_cast<const void*>(offsetof(gui_core::Vertex, color)));
    // Unbound so that an element buffer bound later by other code does not replace the one
    // recorded in this vertex array.
    gl.BindVertexArray(0);
    return r;
}

// Deletes only textures marked as owned; a name handed in through set_user_texture stays with its
// caller.
GlRenderer::~GlRenderer() {
    // Also covers a create() that failed while loading: with DeleteTextures missing the load
    // stopped there at the latest, so there are no objects to delete.
    if (!gl_ || !gl_->DeleteTextures) return;
    for (auto& [id, t] : textures_)
        if (t.owned) gl_->DeleteTextures(1, &t.name);
    drop_target();
    if (vbo_) gl_->DeleteBuffers(1, &vbo_);
    if (ebo_) gl_->DeleteBuffers(1, &ebo_);
    if (vao_) gl_->DeleteVertexArrays(1, &vao_);
    if (program_) gl_->DeleteProgram(program_);
}

// Registers a texture made elsewhere under a user number, replacing an earlier entry and deleting
// that one's texture only if it was owned. The size stays 0 because it is not known here. No
// generation is needed either: FrameDamage gives a User texture a new serial at each update, so
// whatever is drawn with it counts as changed every frame.
void GlRenderer::set_user_texture(std::uint64_t number, unsigned gl_texture) {
    gui_core::TextureId id{gui_core::TextureId::Kind::User, number};
    auto it = textures_.find(id);
    if (it != textures_.end() && it->second.owned) gl_->DeleteTextures(1, &it->second.name);
    textures_[id] = Tex{gl_texture, 0, 0, false};
}

// Stores a whole image, or with `pos` set a patch into an existing texture, then applies the
// sampling options. Input that does not fit is dropped without a report, and the texture keeps its
// old contents and generation.
void GlRenderer::set_texture(const gui_core::TextureId& id, const gui_core::ImageDelta& d) {
    Gl& gl = *gl_;
    const auto& img = d.image;
    // The upload reads width * height pixels from the array, so a count that differs would make
    // the driver read past its end or take misplaced rows.
    if (img.width == 0 || img.height == 0 || img.pixels.size() != img.width * img.height) return;
    auto it = textures_.find(id);
    if (d.pos) {
        // A patch needs an existing texture it fits into.
        if (it == textures_.end()) return;
        const auto [x, y] = *d.pos;
        // The patch must end inside the texture: 16 pixels wide at x = 250 in a texture of 256
        // would reach 266 and is refused. An entry that is not owned has no recorded size, so the
        // comparison does not apply to it.
        if (it->second.owned && (x + img.width > it->second.w || y + img.height > it->second.h)) return;
        gl.BindTexture(GL_TEXTURE_2D, it->second.name);
        // Unpack settings belong to the context, not to the texture, so they are set before each
        // upload rather than assumed. A row length of 0 means rows follow each other without a
        // gap.
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x), static_cast<GLint>(y),
                         static_cast<GLsizei>(img.width), static_cast<GLsizei>(img.height), GL_RGBA, GL_UNSIGNED_BYTE,
                         img.pixels.data());
    } else {
        // A missing entry, or one that is not owned, gets a new texture name. Writing a whole
        // image into a name lent by the caller would change a texture that belongs to someone
        // else. An owned one keeps its name and only gets new storage.
        if (it == textures_.end() || !it->second.owned) {
            Tex t;
            gl.GenTextures(1, &t.name);
            it = textures_.insert_or_assign(id, t).first;
        }
        it->second.w = img.width;
        it->second.h = img.height;
        gl.BindTexture(GL_TEXTURE_2D, it->second.name);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(img.width), static_cast<GLsizei>(img.height), 0,
                      GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
    }
    // A patch raises the generation as well as a whole image does. FrameDamage mixes it into a
    // primitive's seed, so areas showing this texture are redrawn even when their vertices are
    // unchanged.
    it->second.generation = ++generation_counter_;
    const bool mip = d.options.mipmap_mode != 0;
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter(d.options.magnification));
    GLint min = filter(d.options.minification);
    // Only whether a mipmap mode is set counts. The choice between levels follows the minification
    // filter: nearest takes the nearest level, linear blends between two.
    if (mip) min = min == GL_NEAREST ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap(d.options.wrap_mode));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap(d.options.wrap_mode));
    // The smaller levels are computed from level 0, so this comes after the upload, and again
    // after each patch, or they would keep showing the old pixels.
    if (mip) gl.GenerateMipmap(GL_TEXTURE_2D);
}

// Switching either way forgets the frame compared against, so the next one is drawn whole and
// tracking starts from known contents.
void GlRenderer::set_damage_tracking(bool on) {
    tracking_ = on;
    damage_.reset();
}

// Asks for at least one more whole present by swap before any partial one, whatever the setting
// was before. A larger count still pending, such as the 2 of a new target, is kept.
void GlRenderer::set_partial_present(bool on) {
    partial_present_ = on;
    whole_presents_ = std::max(whole_presents_, 1);
}

// Safe to call again or on a target only half made, as names of 0 are skipped and the others are
// zeroed after deletion. The zeroed size makes ensure_target build anew.
void GlRenderer::drop_target() {
    if (fbo_) gl_->DeleteFramebuffers(1, &fbo_);
    if (fbo_texture_) gl_->DeleteTextures(1, &fbo_texture_);
    fbo_ = fbo_texture_ = 0;
    fbo_width_ = fbo_height_ = 0;
}

// Makes sure an offscreen target of exactly this size exists, reusing the present one if it
// matches. A new one has undefined contents, so the caller must fill all of it. When one is built,
// the window's framebuffer is left bound.
bool GlRenderer::ensure_target(int width, int height) {
    if (fbo_ && fbo_width_ == width && fbo_height_ == height) return true;
    drop_target();
    Gl& gl = *gl_;
    gl.GenTextures(1, &fbo_texture_);
    gl.BindTexture(GL_TEXTURE_2D, fbo_texture_);
    // Eight bits a channel in blue-green-red-alpha order, as an X window's framebuffer has them: a
    // driver that picks its storage from the format given (Mesa does for an unsized one) then
    // copies the damage to the window as it is, where RGBA storage makes a software OpenGL draw a
    // textured quad for each rectangle.
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    // The texture has a single level, while OpenGL's default minification filter expects mipmaps
    // and would leave it incomplete for sampling.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.GenFramebuffers(1, &fbo_);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fbo_texture_, 0);
    const bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // With everything back at 0, the next paint tries again to build a target.
    if (!complete) {
        drop_target();
        return false;
    }
    // Recorded only once the framebuffer is complete, so the early return above cannot match a
    // target that failed.
    fbo_width_ = width, fbo_height_ = height;
    // The window system may take a new size in only while the first frame at it is shown: the
    // frame after it is shown whole as well.
    whole_presents_ = 2;
    return true;
}

// Every primitive whole, or (with `rects`) in each of those rectangles, which do not overlap,
// only the triangles that reach into it, scissored to it: a large mesh of which a few shapes
// changed is not run through the pipeline once per rectangle.
void GlRenderer::draw_primitives(const gui_core::FrameOutput& frame, int width, int height,
                                 const std::vector<PixelRect>* rects) {
    // Relies on paint having set the program, uniforms, blending and scissor test, and having
    // bound the vertex array and both buffers. Primitives are taken in frame order, because later
    // ones blend over earlier ones.
    Gl& gl = *gl_;
    const float ppp = frame.pixels_per_point > 0 ? frame.pixels_per_point : 1.0f;
    // The buffers keep their storage and take each draw's data into it: storage made anew for
    // every draw costs a software OpenGL an allocation (and fresh pages) of the mesh's size.
    auto upload = [&](GLenum target, std::size_t& capacity, const void* data, std::size_t bytes) {
        // Grows by at least half, so slowly growing meshes do not get new storage each time: from
        // 1000 bytes, a need of 1200 allocates 1500. Overwriting the start of the buffer is
        // allowed between draws, since OpenGL makes earlier draws use the data they were issued
        // with.
        if (bytes > capacity) {
            capacity = std::max(bytes, capacity + capacity / 2);
            gl.BufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
        }
        gl.BufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
    };
    auto draw = [&](const PixelRect& sc, const std::vector<std::uint32_t>& indices) {
        // PixelRect counts rows from the top, OpenGL from the bottom. In a frame 600 high, rows 10
        // to 30 become a box starting at 600 - 30 = 570 and 20 high.
        gl.Scissor(sc.x0, height - sc.y1, sc.x1 - sc.x0, sc.y1 - sc.y0);
        upload(GL_ELEMENT_ARRAY_BUFFER, ebo_capacity_, indices.data(), indices.size() * sizeof(std::uint32_t));
        gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, nullptr);
    };
    for (std::size_t pi = 0; pi < frame.primitives.size(); ++pi) {
        const gui_core::ClippedPrimitive& p = frame.primitives[pi];
        const auto* mesh = std::get_if<gui_core::Mesh>(&p.primitive);
        if (!mesh || mesh->empty()) continue;
        // Clip rectangle in whole pixels, the same rounding as the CPU renderer.
        const PixelRect sc = scissor_of(p.clip_rect, ppp, width, height);
        // These conditions for skipping a primitive match those under which FrameDamage leaves its
        // bounds empty.
        if (sc.empty()) continue;
        // Without its texture a primitive is left out rather than drawn with whichever texture was
        // bound last.
        auto tex = textures_.find(mesh->texture_id);
        if (tex == textures_.end()) continue;
        // If the two do not meet, the result has its edges crossed, so it must be tested with
        // empty() before use.
        auto cut = [&](const PixelRect& r) {
            return PixelRect{std::max(sc.x0, r.x0), std::max(sc.y0, r.y0), std::min(sc.x1, r.x1),
                             std::min(sc.y1, r.y1)};
        };
        // A cheap test first, so primitives away from the damage cost no walk over their
        // triangles.
        if (rects && std::none_of(rects->begin(), rects->end(), [&](const PixelRect& r) { return !cut(r).empty(); }))
            continue;
        if (!rects) {
            gl.BindTexture(GL_TEXTURE_2D, tex->second.name);
            upload(GL_ARRAY_BUFFER, vbo_capacity_, mesh->vertices.data(),
                   mesh->vertices.size() * sizeof(gui_core::Vertex));
            draw(sc, mesh->indices);
            continue;
        }
        // Each triangle's pixel bounds, one pixel wider for rounding, within the scissor, which
        // holds every rectangle they are compared with: the damage took them from this frame.
        const std::vector<PixelRect>& triangle_bounds = damage_.triangle_bounds(pi);
        // The triangles of every rectangle, one after another, so the primitive's vertices and
        // indices go to the driver once: a primitive the damage passes near without touching one
        // of its triangles costs no upload, and one that has only a few drawn again sends only the
        // vertices those use.
        picked_.clear();
        runs_.clear();
        // The lowest and highest vertex index used, taken over all rectangles together because
        // they share one vertex upload. The start values are crossed and mean something only once
        // a triangle has been picked.
        std::uint32_t lo = std::numeric_limits<std::uint32_t>::max(), hi = 0;
        for (const PixelRect& r : *rects) {
            const PixelRect in = cut(r);
            if (in.empty()) continue;
            const std::size_t first = picked_.size();
            // FrameDamage keeps one entry per index triple, pushing an empty one even for
            // triangles it skips, so entry k belongs to indices 3k to 3k + 2.
            for (std::size_t k = 0; k < triangle_bounds.size(); ++k) {
                const PixelRect& tb = triangle_bounds[k];
                // Edges are half open: bounds ending at 20 do not touch a rectangle starting at
                // 20. A triangle with an index out of range has empty bounds at 0, which fail this
                // test too, so its indices are never used.
                if (tb.x1 <= in.x0 || tb.x0 >= in.x1 || tb.y1 <= in.y0 || tb.y0 >= in.y1) continue;
                for (std::size_t j = 3 * k; j < 3 * k + 3; ++j) {
                    const std::uint32_t i = mesh->indices[j];
                    lo = std::min(lo, i), hi = std::max(hi, i);
                    // Appending in mesh order keeps the blending order inside the primitive. A
                    // triangle reaching into two rectangles is listed once for each, yet no pixel
                    // is blended twice, as the scissors do not overlap.
                    picked_.push_back(i);
                }
            }
            if (picked_.size() > first) runs_.push_back({in, first, picked_.size() - first});
        }
        // Also guards the arithmetic below: with nothing picked, `lo` is still the largest value
        // and `hi` is 0.
        if (runs_.empty()) continue;
        // Indices are made relative to the first vertex uploaded. If the picked triangles use
        // vertices 100 to 139, 40 vertices are sent and index 105 becomes 5.
        for (std::uint32_t& i : picked_) i -= lo;
        gl.BindTexture(GL_TEXTURE_2D, tex->second.name);
        upload(GL_ARRAY_BUFFER, vbo_capacity_, mesh->vertices.data() + lo,
               (static_cast<std::size_t>(hi) - lo + 1) * sizeof(gui_core::Vertex));
        upload(GL_ELEMENT_ARRAY_BUFFER, ebo_capacity_, picked_.data(), picked_.size() * sizeof(std::uint32_t));
        for (const Run& run : runs_) {
            gl.Scissor(run.scissor.x0, height - run.scissor.y1, run.scissor.x1 - run.scissor.x0,
                       run.scissor.y1 - run.scissor.y0);
            // After the shift every index lies in 0 to hi - lo, the range promised to the driver
            // here. The last argument is an offset in bytes into the element buffer, so a run
            // starting at index 6 begins at byte 24.
            gl.DrawRangeElements(GL_TRIANGLES, 0, hi - lo, static_cast<GLsizei>(run.count), GL_UNSIGNED_INT,
                                 reinterpret_cast<const void*>(run.first * sizeof(std::uint32_t)));
        }
    }
}

// Texture updates go first, as both the damage and the drawing depend on them, and textures are
// freed last. The offscreen frame is brought up to date before anything is copied to the window.
void GlRenderer::paint(const gui_core::FrameOutput& frame, int width, int height, std::array<float, 4> clear) {
    Gl& gl = *gl_;
    for (const auto& [id, delta] : frame.textures_delta.set) set_texture(id, delta);

    // Kept offscreen, only the damage is drawn; without tracking all of it is drawn there again
    // (the same pipeline, so the same pixels: a framebuffer of another kind may round an edge
    // otherwise). Only when the driver refuses an offscreen frame does it go straight to the window.
    const bool kept = width > 0 && height > 0 && ensure_target(width, height);
    // Damage is only meaningful against a frame the target still holds. Without one, or with
    // tracking off, the last frame is forgotten and the next update reports the full area.
    if (!kept || !tracking_) damage_.reset();
    if (kept) {
        // A texture not yet known counts as generation 0. Its primitives are skipped when drawing,
        // and once it is set the generation changes, so they are drawn then.
        drawn_ = damage_.update(frame, width, height, clear, [&](const gui_core::TextureId& id) {
            const auto it = textures_.find(id);
            return it == textures_.end() ? std::uint64_t{0} : it->second.generation;
        });
    } else {
        drawn_.assign(1, PixelRect{0, 0, width, height});
    }
    const std::vector<PixelRect>& rects = drawn_;

    gl.BindFramebuffer(GL_FRAMEBUFFER, kept ? fbo_ : 0);
    gl.Viewport(0, 0, width, height);
    gl.ClearColor(clear[0], clear[1], clear[2], clear[3]);
    // Clear obeys the scissor test, so it must be on for the loop below to clear only the damage.
    // Without the clear, translucent shapes would blend over their own pixels from the last frame.
    gl.Enable(GL_SCISSOR_TEST);
    for (const PixelRect& r : rects) {
        gl.Scissor(r.x0, height - r.y1, r.x1 - r.x0, r.y1 - r.y0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    }

    const float ppp = frame.pixels_per_point > 0 ? frame.pixels_per_point : 1.0f;
    // The drawing state is set anew each frame, since another renderer sharing the context may
    // have left it different.
    gl.Enable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    gl.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_DEPTH_TEST);
    gl.UseProgram(program_);
    // The shader divides positions in points by this, so the size is in points too: 1920 pixels at
    // 2 pixels per point give 960, and a vertex at x = 960 lands on the right edge.
    gl.Uniform2f(u_screen_, static_cast<float>(width) / ppp, static_cast<float>(height) / ppp);
    gl.Uniform1i(u_tex_, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindVertexArray(vao_);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    if (!kept) {
        draw_primitives(frame, width, height, nullptr);
    } else {
        draw_primitives(frame, width, height, &rects);
    }
    // Copies between framebuffers obey the scissor as well. Left on, the last primitive's scissor
    // would cut off the copy to the window.
    gl.Disable(GL_SCISSOR_TEST);
    gl.BindVertexArray(0);
    // OpenGL drawing stores the bottom row first, so the present copies it without turning it
    // over.
    flipped_ = false;
    if (kept) {
        present_kept(width, height);
    } else {
        presented_.assign(1, PixelRect{0, 0, width, height});
        by_swap_ = true;
        // The window was drawn directly, so a kept frame that follows has to be shown whole at
        // least once.
        whole_presents_ = std::max(whole_presents_, 1);
    }

    // Done after drawing, because this frame's primitives may still use textures it frees. An
    // entry that is not owned is only forgotten.
    for (const auto& id : frame.textures_delta.free) {
        auto it = textures_.find(id);
        if (it == textures_.end()) continue;
        if (it->second.owned) gl.DeleteTextures(1, &it->second.name);
        textures_.erase(it);
    }
}

// Copies the kept frame to the window's framebuffer and records in by_swap_ and presented_ how it
// is to be shown and which area changed. It changes its counters, so it must run once per frame.
void GlRenderer::present_kept(int width, int height) {
    Gl& gl = *gl_;
    // The window's framebuffer holds nothing after a swap: all of the kept frame goes there.
    // Setting the viewport with the window's framebuffer bound makes the driver take in a new
    // window size (Mesa checks it there), which a copy alone does not.
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Viewport(0, 0, width, height);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // A swap leaves the window's framebuffer undefined: the frame after one copies all of the
    // kept frame there again, though the window needs only the damage.
    by_swap_ = !partial_present_ || whole_presents_ > 0;
    // With partial presents on, a new target (whole_presents_ = 2) gives two frames shown by swap.
    // The third is no longer swapped but is still copied whole, because refill_ remembers the swap
    // before it. From the fourth on only the damage is copied.
    const bool all = by_swap_ || refill_;
    refill_ = by_swap_;
    whole_presents_ = std::max(whole_presents_ - 1, 0);
    if (by_swap_) presented_.assign(1, PixelRect{0, 0, width, height});
    else presented_ = drawn_;
    // A frame kept top row first is turned over on its way to the window.
    const auto blit = [&](const PixelRect& r) {
        // The rectangle's rows counted from the bottom. With height 100 and rows 10 to 30 these
        // are 70 and 90. A flipped frame reads rows 10 to 30 and writes them from 90 down to 70;
        // giving the target edges in reverse order is what mirrors the copy.
        const int y0 = height - r.y1, y1 = height - r.y0;
        if (flipped_) gl.BlitFramebuffer(r.x0, r.y0, r.x1, r.y1, r.x0, y1, r.x1, y0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        else gl.BlitFramebuffer(r.x0, y0, r.x1, y1, r.x0, y0, r.x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    };
    if (all) blit(PixelRect{0, 0, width, height});
    else
        for (const PixelRect& r : presented_) blit(r);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Takes a frame already rendered on the CPU, one 32-bit value per pixel, top row first and without
// gaps between rows. `changed` is relative to the frame passed last time, and its rectangles must
// lie within the frame, since they are used as they are.
void GlRenderer::paint_pixels(const std::vector<std::uint32_t>& pixels, int width, int height,
                              const std::vector<PixelRect>& changed) {
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return;
    // Worked out before ensure_target, which would make the sizes match. The whole frame is
    // uploaded if the texture is new or last held a frame drawn by OpenGL, whose rows run the
    // other way; `changed` alone would leave the rest wrong.
    const bool fresh = !fbo_ || fbo_width_ != width || fbo_height_ != height || !flipped_;
    if (!ensure_target(width, height)) return;
    Gl& gl = *gl_;
    if (fresh) drawn_.assign(1, PixelRect{0, 0, width, height});
    else drawn_ = changed;
    flipped_ = true;
    gl.BindTexture(GL_TEXTURE_2D, fbo_texture_);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Tells the driver how long a full row of the source is, so a rectangle can be read out of the
    // middle of the frame. At width 800, one at x = 20, y = 10 starts at element 10 * 800 + 20 =
    // 8020.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, width);
    // Row y of the frame is row y of the texture: the present turns it over.
    for (const PixelRect& r : drawn_)
        if (!r.empty())
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0, GL_BGRA, GL_UNSIGNED_BYTE,
                             pixels.data() + static_cast<std::size_t>(r.y0) * static_cast<std::size_t>(width) +
                                 static_cast<std::size_t>(r.x0));
    // Put back to the default, as uploads elsewhere on the context may expect rows without gaps.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    present_kept(width, height);
}

// Counts what was redrawn or uploaded for the last frame, not what was copied to the window, which
// can be the whole frame after a swap. Empty rectangles, which paint_pixels may be given, are
// skipped, since a negative side would turn into a huge unsigned number.
std::uint64_t GlRenderer::damaged_pixels() const {
    std::uint64_t n = 0;
    for (const PixelRect& r : drawn_)
        if (!r.empty()) n += static_cast<std::uint64_t>(r.x1 - r.x0) * static_cast<std::uint64_t>(r.y1 - r.y0);
    return n;
}

// Returns the frame as RGBA bytes with the top row first, whichever way it is stored. It waits for
// the drawing to finish, so it is slow. When the kept frame is not read, the pixels come from the
// framebuffer currently bound for reading.
std::vector<std::uint8_t> GlRenderer::read_pixels(int width, int height) const {
    std::vector<std::uint8_t> flipped(static_cast<std::size_t>(width) * height * 4);
    if (flipped.empty()) return flipped;
    gl_->PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl_->Finish();
    // Presented in parts, the kept frame is read: another renderer on the context may have drawn
    // into the window's framebuffer since.
    const bool kept = partial_present_ && fbo_ && fbo_width_ == width && fbo_height_ == height;
    if (kept) gl_->BindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    gl_->ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    if (kept) gl_->BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    std::vector<std::uint8_t> out(flipped.size());
    // ReadPixels delivers the lowest stored row first, so a frame drawn by OpenGL is turned over
    // here: with height 3, output rows 0, 1 and 2 come from rows 2, 1 and 0.
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    // A kept frame taken by paint_pixels is stored top row first already.
    for (int y = 0; y < height; ++y)
        std::copy_n(flipped.data() + static_cast<std::size_t>(kept && flipped_ ? y : height - 1 - y) * row, row,
                    out.data() + y * row);
    return out;
}

}  // namespace gui_shell
